// KISS and server log readers, the load commands and the display texts, on
// small hand-made recordings.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <filesystem>
#include <fstream>

#include "capture_builder.h"
#include "sources/kiss_reader.h"
#include "sources/server_log_reader.h"
#include "sources/session.h"

namespace vorna3 {
namespace {

namespace fx = fixture;
namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("vorna3-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string Write(const std::string& name, std::string_view bytes) const {
    const fs::path p = path_ / name;
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  static inline int counter_ = 0;
};

void ReadKiss(Decoder& d, const std::vector<uint8_t>& bytes) {
  ByteBuffer copy = AllocateBytes(bytes.size() + 1);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  ReadKissBytes(d, copy, bytes.size());
}

std::vector<uint8_t> Eps(uint8_t counter, int16_t current = 100) {
  return fx::TelemetryFrame(counter, 46, 240, fx::EpsPower{current, 900, 810}.Fields());
}

std::vector<uint8_t> WithCommand(uint8_t command, const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> out{command};
  out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<uint8_t> kFend = {0xC0};

TEST(KissReader, StandardDeframing) {
  const auto a = WithCommand(0, Eps(1)), b = WithCommand(0, Eps(2)), c = WithCommand(0, Eps(3));
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    std::vector<int> counters;
  } cases[] = {
      {"own FEND pairs", Concat({kFend, a, kFend, kFend, b, kFend}), {1, 2}},
      {"shared FEND", Concat({kFend, a, kFend, b, kFend, c, kFend}), {1, 2, 3}},
      {"bytes before the first FEND", Concat({b, kFend, a, kFend}), {1}},
      {"cut off by the end of the file", Concat({kFend, a, kFend, b}), {1, 2}},
      {"FENDs in a row", Concat({kFend, kFend, kFend, a, kFend, kFend}), {1}},
      {"no FEND at all", a, {}},
  };
  for (const Case& c : cases) {
    Decoder d;
    ReadKiss(d, c.stream);
    std::vector<int> counters;
    for (const FrameRecord& f : d.frames) counters.push_back(f.counter);
    EXPECT_EQ(counters, c.counters) << c.name;
    EXPECT_EQ(HexLineCount(d), c.counters.size()) << c.name;
  }
}

TEST(KissReader, EscapesAndHexLines) {
  Decoder d;
  fx::KissWriter w;
  // Bus current 0x00C0 and a downlink-like DB byte: escaped on the wire.
  auto frame = fx::TelemetryFrame(0xDB, 46, 240, fx::EpsPower{0xC0, 0xDB, 810}.Fields());
  w.Frame(0, frame);
  // DB DD DC is an escaped escape followed by a plain DC; DB 41 stays as both.
  auto quirky = Eps(7);
  quirky.insert(quirky.end(), {0xEE});
  w.Raw(std::vector<uint8_t>{0xC0, 0x00});
  w.Raw(std::span(quirky.data(), quirky.size() - 1));
  w.Raw(std::vector<uint8_t>{0xDB, 0xDD, 0xDC, 0xDB, 0x41, 0xDB, 0xC0});
  ReadKiss(d, w.Bytes());
  ASSERT_EQ(d.frames.size(), 2u);
  EXPECT_EQ(d.frames[0].counter, 0xDB);
  EXPECT_EQ(d.store.Value(196, 1), 0xC0 * 0.005237);
  EXPECT_EQ(d.store.Value(197, 1), 0xDB * 0.0089931);

  std::string expected;
  for (uint8_t b : frame) expected += HexByte(b) + " ";
  EXPECT_EQ(HexLine(d, 0), expected);
  EXPECT_TRUE(HexLine(d, 1).ends_with("DB DC DB 41 DB "));
}

TEST(KissReader, LongFrameStoresTo512AndDumpsEveryByte) {
  Decoder d;
  auto frame = Eps(1);
  frame.resize(599, 0x55);
  frame.back() = 0x77;
  fx::KissWriter w;
  w.Frame(0, frame);
  ReadKiss(d, w.Bytes());
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_EQ(d.buffer[512], 0x55);
  const std::string hex = HexLine(d, 0);
  EXPECT_EQ(hex.size(), 599u * 3);
  EXPECT_TRUE(hex.ends_with("55 77 "));
}

TEST(KissReader, TimestampFrames) {
  Decoder d;
  fx::KissWriter w;
  w.Frame(0, Eps(1));  // before any timestamp: empty time
  w.TimestampMs(fx::UtcMs(2018, 1, 19, 12, 34, 56, 789));
  w.Frame(0, Eps(2));
  w.TimestampText("2017-12-31 23:59:59");
  w.Frame(0, Eps(3));
  // Another length keeps the 19 bytes at positions 2..20, older ones included.
  w.Frame(9, std::vector<uint8_t>{'2', '0', '2', '0'});
  w.Frame(0, Eps(4));
  ReadKiss(d, w.Bytes());
  ASSERT_EQ(d.frames.size(), 4u);
  EXPECT_EQ(d.times.Text(d.frames[0].time), "");
  EXPECT_EQ(d.times.Text(d.frames[1].time), "2018-01-19 12:34:56");
  EXPECT_EQ(d.times.Text(d.frames[2].time), "2017-12-31 23:59:59");
  const std::string_view mixed = d.times.Text(d.frames[3].time);
  ASSERT_EQ(mixed.size(), 19u);
  EXPECT_EQ(mixed.substr(0, 4), "2020");
  // Timestamp frames are not telemetry and add no hex line.
  EXPECT_EQ(HexLineCount(d), 4u);
  EXPECT_EQ(d.store.Time(196, 2), "2018-01-19 12:34:56");
}

TEST(ParseHex, Rules) {
  struct Case {
    std::string_view text;
    int32_t value;
  } cases[] = {
      {"C0", 0xC0},
      {"ff", 255},
      {"0x1F", 31},
      {"&H1f", 31},
      {"0X", 0},
      {"&h", 0},
      {"", 0},
      {"G1", 0},
      {"1G", 1},
      {" A", 10},
      {"A\n", 10},
      {"\r", 0},
      {"7FFFFFFF", 0x7FFFFFFF},
      {"FFFFFFFF", -1},
      {"1FFFFFFFF", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHex(c.text), c.value) << c.text;
}

std::string HexOf(const std::vector<uint8_t>& bytes) {
  std::string s;
  for (uint8_t b : bytes) s += HexByte(b);
  return s;
}

TEST(ServerLogReader, LinesEscapesAndLengths) {
  Decoder d;
  d.buffer.Set(30, 0xAA);
  const std::string hex40 = HexOf(Eps(1)).substr(0, 40);
  ReadServerLogText(d, "2018-01-19 12:34:56 " + hex40 + "\n");
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_EQ(d.times.Text(d.frames[0].time), "2018-01-19 12:34:56");
  EXPECT_EQ(d.buffer[21], 0x03);  // the 20th byte: high byte of the bus voltage 900
  EXPECT_EQ(d.buffer[22], 0);
  EXPECT_EQ(d.buffer[23], 0);
  EXPECT_EQ(d.buffer[30], 0xAA);  // beyond n + 1: an older byte
  EXPECT_EQ(HexLineCount(d), 0u);
  EXPECT_EQ(HexLine(d, 0), "");  // no such line
}

TEST(ServerLogReader, EscapeStepWorksOnPairsInUppercaseOnly) {
  const auto header = HexOf(fx::TelemetryFrame(1, 33, 240, {}));
  struct Case {
    std::string fields;
    std::vector<uint8_t> bytes;  // positions 18..
  } cases[] = {
      {"0DBDD0", {0x0D, 0xBD, 0xD0}},
      {"C0DBDD01", {0xC0, 0xDB, 0x01}},
      {"DBDC0102", {0xC0, 0x01, 0x02}},
      {"dbdd0102", {0xDB, 0xDD, 0x01}},
  };
  for (const Case& c : cases) {
    Decoder d;
    ReadServerLogText(d, "2018-01-19 12:34:56 " + header + c.fields);
    ASSERT_EQ(d.frames.size(), 1u) << c.fields;
    for (size_t i = 0; i < c.bytes.size(); ++i)
      EXPECT_EQ(d.buffer[18 + static_cast<int>(i)], c.bytes[i]) << c.fields << " byte " << i;
  }
}

TEST(ServerLogReader, FileStructure) {
  const std::string frame = HexOf(Eps(1));
  Decoder d;
  // Trailing LF: the last line once; a short line: a short time and no frame;
  // CR LF: the CR is part of the hex text and writes 0.
  ReadServerLogText(d, "2018-01-19 12:00:01 " + frame + "\r\n2018-01-19 12:00:02 " + frame +
                           "\n2018-01\n2018-01-19 12:00:03 " + frame + "\n");
  ASSERT_EQ(d.frames.size(), 3u);
  EXPECT_EQ(FrameNumber(d, 2), 3u);
  EXPECT_EQ(d.state.Rx.Text(), "2018-01-19 12:00:03");
  EXPECT_EQ(d.store.Count(197), 3);
  ReadServerLogText(d, "2018-01-19 12:00:04 " + frame);  // no final LF
  ASSERT_EQ(d.frames.size(), 4u);
  EXPECT_EQ(FrameNumber(d, 3), 1u);  // every file counts from 1
}

TEST(ServerLogReader, LineReachingPast512StoresTo512AndIsDecoded) {
  Decoder d;
  std::string hex = HexOf(Eps(9, 1234));
  hex.append(1200 - hex.size(), 'E');
  ReadServerLogText(d, "2018-01-19 12:00:01 " + hex + "\n2018-01-19 12:00:02 " + HexOf(Eps(10)));
  ASSERT_EQ(d.frames.size(), 2u);
  EXPECT_EQ(d.store.Value(196, 1), 1234 * 0.005237);
  EXPECT_EQ(d.buffer[512], 0xEE);
}

// Load commands over real files.
class LoadCommands : public ::testing::Test {
 protected:
  std::string Kiss(const std::string& name, std::initializer_list<int> counters) {
    fx::KissWriter w;
    w.TimestampMs(fx::UtcMs(2018, 1, 19, 12, 0, counters.size()));
    for (int c : counters) w.Frame(0, Eps(static_cast<uint8_t>(c)));
    return dir.Write(name, w.Bytes());
  }
  std::string Log(const std::string& name, std::initializer_list<int> counters) {
    fx::ServerLogWriter w;
    for (int c : counters) w.Line("2018-01-19 13:00:00", Eps(static_cast<uint8_t>(c)));
    return dir.Write(name, w.Text());
  }
  static FileChooser Choose(std::vector<std::string> files) {
    return [files] { return std::optional(files); };
  }
  static std::vector<int> Counters(const Session& s) {
    std::vector<int> out;
    for (size_t i = s.loadFirstFrame; i < s.decoder.frames.size(); ++i)
      out.push_back(s.decoder.frames[i].counter);
    return out;
  }
  TempDir dir;
  Session s{QLocale::c()};
};

TEST_F(LoadCommands, KissfileSortsWithoutCaseAndSelects197AfterEachFile) {
  const std::string b = Kiss("b.kss", {2, 3}), a = Kiss("A.kss", {1});
  struct Observer : LoadObserver {
    std::vector<std::string> seen;
    Session* s;
    void AfterFile(const std::string& p) override {
      seen.push_back(p + " " + std::to_string(s->decoder.state.SelectedChannel));
    }
  } observer;
  observer.s = &s;
  const LoadReport r = OpenKissfile(s, Choose({b, a}), &observer);
  EXPECT_EQ(s.fileList, (std::vector<std::string>{a, b}));
  EXPECT_EQ(observer.seen, (std::vector<std::string>{a + " 197", b + " 197"}));
  EXPECT_EQ(Counters(s), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(s.decoder.state.InputPath, b);
  EXPECT_EQ(r.filesRead, 2u);
  EXPECT_EQ(s.display.CounterText(), "#1 / 3");
}

TEST_F(LoadCommands, KissfileResetsServerlogAddsAndCancelRules) {
  const std::string k = Kiss("pass.kss", {1, 2});
  const std::string l1 = Log("one.log", {5}), l2 = Log("two.log", {6, 7});
  OpenKissfile(s, Choose({k}));
  EXPECT_EQ(s.decoder.store.Count(197), 2);
  // A cancelled "Open Kissfile" resets and reloads the previous list.
  OpenKissfile(s, [] { return std::nullopt; });
  EXPECT_EQ(s.decoder.store.Count(197), 2);
  EXPECT_EQ(Counters(s), (std::vector<int>{1, 2}));

  OpenServerlog(s, Choose({l2, l1}));
  EXPECT_EQ(s.decoder.store.Count(197), 5);
  EXPECT_EQ(Counters(s), (std::vector<int>{5, 6, 7}));  // rows of both files
  EXPECT_EQ(FrameNumber(s.decoder, s.loadFirstFrame + 1), 1u);
  EXPECT_EQ(FrameNumber(s.decoder, s.loadFirstFrame + 2), 2u);

  // A cancelled "Open Serverlog" loads nothing.
  const LoadReport cancelled = OpenServerlog(s, [] { return std::nullopt; });
  EXPECT_FALSE(cancelled.ran);
  EXPECT_EQ(s.decoder.store.Count(197), 5);
  EXPECT_EQ(Counters(s), (std::vector<int>{5, 6, 7}));
}

TEST_F(LoadCommands, UnreadableFileEndsTheCommandAndIsReported) {
  const std::string a = Kiss("a.kss", {1}), c = Kiss("c.kss", {3});
  const std::string missing = (dir.Path() / "b.kss").string();
  for (bool serverLog : {false, true}) {
    Session t{QLocale::c()};
    const LoadReport r = serverLog ? OpenServerlog(t, Choose({c, missing, a}))
                                   : OpenKissfile(t, Choose({c, missing, a}));
    EXPECT_EQ(r.failedFile, missing);
    EXPECT_EQ(r.failure, "No such file or directory");
    EXPECT_EQ(r.filesRead, 1u);
    EXPECT_EQ(t.decoder.state.InputPath, missing);
  }
}

TEST_F(LoadCommands, DroppedSamplesAreReported) {
  fx::KissWriter w;
  for (int i = 0; i < 1002; ++i) w.Frame(0, Eps(static_cast<uint8_t>(i)));
  const LoadReport r = OpenKissfile(s, Choose({dir.Write("full.kss", w.Bytes())}));
  EXPECT_EQ(r.droppedSamples, 6u);  // two frames, three channels each
  EXPECT_EQ(r.telemetryFrames, 1002u);
  EXPECT_EQ(s.decoder.store.Count(196), 1000);
}

TEST(DisplayTexts, FormatsByKind) {
  const QLocale c = QLocale::c(), de(QLocale::German, QLocale::Germany);
  EXPECT_EQ(FormatUptime(0), "0d 00:00:00");
  EXPECT_EQ(FormatUptime(86400 + 2 * 3600 + 3 * 60 + 4), "1d 02:03:04");
  EXPECT_EQ(FormatUptime(4294967295.0), "49710d 06:28:15");
  EXPECT_EQ(FormatValue(DisplayKind::TwoDecimals, 8.0935, c), "8.09");
  EXPECT_EQ(FormatValue(DisplayKind::TwoDecimals, -171.61, de), "-171,61");
  EXPECT_EQ(FormatValue(DisplayKind::TwoDecimals, 12345.678, c), "12345.68");
  EXPECT_EQ(FormatValue(DisplayKind::TwoDecimals, -0.001, c), "0.00");
  EXPECT_EQ(FormatValue(DisplayKind::StateWord, 5, c), "ON-OC");
  EXPECT_EQ(FormatValue(DisplayKind::StateWord, 15, c), "OFF-UNK");
  EXPECT_EQ(FormatValue(DisplayKind::StateWord, 3, c), "3");  // not another sample's word
  EXPECT_EQ(FormatValue(DisplayKind::Integer, 2.5, c), "2");
  EXPECT_EQ(FormatValue(DisplayKind::Integer, -100, c), "-100");
  EXPECT_EQ(UnixToDate(0, c), c.toString(QDate(1970, 1, 1), QLocale::ShortFormat));
  EXPECT_EQ(UnixToDate(0, de), "01.01.70");
  EXPECT_EQ(UnixToDate(1516365296, de), "19.01.18 12:34:56");
  EXPECT_EQ(UnixToDate(4294967295.0, de), "07.02.06 06:28:15");
}

TEST(DisplayTexts, SampleIndexAcrossChannelsOfDifferentCounts) {
  Session s{QLocale::c()};
  Decoder& d = s.decoder;
  fx::KissWriter w;
  for (int i = 1; i <= 10; ++i)
    w.Frame(0, Eps(static_cast<uint8_t>(i), static_cast<int16_t>(i * 100)));
  for (int i = 1; i <= 3; ++i)
    w.Frame(0, fx::TelemetryFrame(1, 5, 1,
                                  fx::ObcHousekeeping{1, 99, 2, 3, 4, 5, 86399, 6, 7}.Fields()));
  ReadKiss(d, w.Bytes());
  s.SelectChannel(197);
  EXPECT_EQ(s.display.CounterText(), "#1 / 10");
  s.SetSampleIndex(5);
  EXPECT_EQ(s.display.CounterText(), "#5 / 10");
  EXPECT_EQ(s.display.ValueText(196), "2.62");  // 500 * 0.005237
  EXPECT_EQ(s.display.ValueText(888), "0");
  EXPECT_EQ(s.display.ValueText(887), "0d 00:00:00");
  EXPECT_EQ(s.display.ValueText(892), UnixToDate(0, QLocale::c()));
  s.SetSampleIndex(2);
  EXPECT_EQ(s.display.ValueText(887), "0d 00:01:39");
  // A channel with fewer samples pulls the index down to its last sample.
  s.SetSampleIndex(9);
  s.SelectChannel(886);
  EXPECT_EQ(s.display.CounterText(), "#3 / 3");
  EXPECT_EQ(s.display.SampleIndex(), 3);
  // A channel without samples: "#0 / 0" and every field its empty-slot text.
  s.SelectChannel(959);
  EXPECT_EQ(s.display.CounterText(), "#0 / 0");
  EXPECT_EQ(s.display.ValueText(197), "0.00");
  EXPECT_EQ(s.display.ValueText(254), "OFF");
  EXPECT_EQ(s.display.ValueText(887), "0d 00:00:00");
  EXPECT_EQ(s.display.RxText(), "");
}

}  // namespace
}  // namespace vorna3
