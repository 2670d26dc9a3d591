// The session layer: frame and display texts, the load commands and the
// display model, on hand-made frames and small recordings.
#include "session/session.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <memory>

#include "session/texts.h"
#include "sources/kiss_reader.h"
#include "sources/server_log_reader.h"
#include "support/capture_builder.h"
#include "support/decoder_feed.h"
#include "support/temp_dir.h"

namespace vorna3 {
namespace {

namespace fx = fixture;
using support::Feed;
using support::TempDir;

// Copies the bytes into a shared vector and hands the reader both a view of it and its owner, so
// whatever the decoder keeps of the view stays backed by bytes it co-owns.
void ReadKiss(Decoder& d, const std::vector<uint8_t>& bytes) {
  auto kept = std::make_shared<std::vector<uint8_t>>(bytes);
  ReadKissBytes(d, {*kept, kept});
}

// An EPS power frame (payload 46, message 240) with raw bus voltage 900 and board temperature 810;
// only the bus current varies, so tests can tell samples apart by counter and current.
std::vector<uint8_t> Eps(uint8_t counter, int16_t current = 100) {
  return fx::TelemetryFrame(counter, 46, 240, fx::EpsPower{current, 900, 810}.Fields());
}

// Two uppercase hex digits, as the hex dump and server logs write a byte.
std::string HexByte(uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The high nibble picks the first digit and the low nibble the second: 0xF0 gives "F0" and 0x07
  // gives "07".
  return {kDigits[b >> 4], kDigits[b & 15]};
}

// PadRight fills with spaces up to the width but leaves a longer text whole; PlainHex writes
// uppercase hex without leading zeros, so 1 stays "1" and 0 is "0".
TEST(TextHelpers, PadAndHex) {
  EXPECT_EQ(PadRight("ab", 10), "ab        ");
  EXPECT_EQ(PadRight("Board Temperature", 10), "Board Temperature");
  EXPECT_EQ(PlainHex(240), "F0");
  EXPECT_EQ(PlainHex(1), "1");
  EXPECT_EQ(PlainHex(0), "0");
}

TEST(FrameTexts, FrameLogAndTypeLines) {
  Decoder d;
  // FrameCount is set before feeding and the log numbers carry on from it, so 11 here makes the
  // first frame 12.
  d.State().Rx.SetText("2018-01-19 12:34:56");
  d.State().FrameCount = 11;
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(5, 46, 240, fx::EpsPower{}.Fields())));
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(255, 99, 1, {})));
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(0, 5, 2, {})));
  // At 10000 the number becomes 10001, whose five digits overrun the four-wide column, while
  // smaller numbers get trailing spaces.
  d.State().FrameCount = 10000;
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(7, 19, 3, {})));

  ASSERT_EQ(d.FrameTotal(), 4u);
  // Counter, payload ID and message ID are each padded to three characters, and the type text at
  // the end shows the message ID in hex, 240 as F0.
  EXPECT_EQ(FrameLogLine(d, 0),
            "12   | 2018-01-19 12:34:56 | counter: 5   | payload ID: 46  | message ID: 240 EPS F0");
  EXPECT_EQ(FrameLogLine(d, 1),
            "13   | 2018-01-19 12:34:56 | counter: 255 | payload ID: 99  | message ID: 1   "
            "unknown 1");
  EXPECT_EQ(FrameLogLine(d, 2),
            "14   | 2018-01-19 12:34:56 | counter: 0   | payload ID: 5   | message ID: 2   OBC 2");
  EXPECT_EQ(
      FrameLogLine(d, 3),
      "10001 | 2018-01-19 12:34:56 | counter: 7   | payload ID: 19  | message ID: 3   File 3");
  // The OBC frame has no frame-type line.
  ASSERT_EQ(d.TypeListSize(), 3u);
  EXPECT_EQ(FrameTypeLine(d, 0), "EPS F0");
  // An unknown payload is named by its ID in hex, 99 as 63, before the type text.
  EXPECT_EQ(FrameTypeLine(d, 1), "63 = unknown 1");
  EXPECT_EQ(FrameTypeLine(d, 2), "File 3");
}

TEST(FrameTexts, CensusLinesJoinTheFrameTypeList) {
  Decoder d;
  for (int i = 0; i < 3; ++i) Feed(d, fx::TelemetryFrame(1, 5, 1, fx::ObcHousekeeping{}.Fields()));
  for (int i = 0; i < 5; ++i) Feed(d, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{}.Fields()));
  std::vector<std::string> lines;
  // Three OBC housekeeping frames and five EPS power frames give one census entry per channel with
  // its sample count, and the census lines also end up at the end of the frame-type list.
  for (const CensusEntry& e : d.AddCensus()) lines.push_back(CensusLine(e));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "196 | Bus Current | 5");
  EXPECT_EQ(lines[3], "886 | Software Ident | 3");
  EXPECT_EQ(lines[11], "894 | Reboot Cause | 3");
  // Channel 886 holds three samples, so asking for a fourth reads 0.
  EXPECT_EQ(d.Store().Value(886, 4), 0);
  EXPECT_EQ(FrameTypeLine(d, d.TypeListSize() - 1), "894 | Reboot Cause | 3");
}

TEST(FrameTexts, HexLinesUndoEscapesAndListEveryByte) {
  Decoder d;
  fx::KissWriter w;
  auto frame = fx::TelemetryFrame(0xDB, 46, 240, fx::EpsPower{0xC0, 0xDB, 810}.Fields());
  w.Frame(0, frame);
  // DB DD DC is an escaped escape followed by a plain DC; DB 41 stays as both.
  auto quirky = Eps(7);
  w.Raw(std::vector<uint8_t>{0xC0, 0x00});
  w.Raw(quirky);
  // The closing FEND ends this second frame, and the lone DB just before that FEND stays in the
  // hex line as a DB.
  w.Raw(std::vector<uint8_t>{0xDB, 0xDD, 0xDC, 0xDB, 0x41, 0xDB, 0xC0});
  auto big = Eps(1);
  big.resize(599, 0x55);
  big.back() = 0x77;
  // A 599-byte frame, far past 512 bytes, whose hex line still lists every byte.
  w.Frame(0, big);
  ReadKiss(d, w.Bytes());
  ASSERT_EQ(d.HexLineCount(), 3u);

  std::string expected;
  for (uint8_t b : frame) expected += HexByte(b) + " ";
  EXPECT_EQ(HexLine(d, 0), expected);
  EXPECT_TRUE(HexLine(d, 1).ends_with("DB DC DB 41 DB ")) << HexLine(d, 1);
  const std::string hex = HexLine(d, 2);
  // Each byte takes two hex digits and a space, so 599 bytes make 1797 characters.
  EXPECT_EQ(hex.size(), 599u * 3);
  EXPECT_TRUE(hex.ends_with("55 77 "));
  for (size_t line = 0; line < 3; ++line)
    EXPECT_LE(HexLine(d, line).size(), HexLineMaxLength(d, line));
  EXPECT_EQ(HexLine(d, 3), "");  // no such line

  // Server log frames have no hex line.
  Decoder logs;
  std::string line = "2018-01-19 12:34:56 ";
  for (uint8_t b : Eps(1)) line += HexByte(b);
  // One log line: a 19-character time, a space, then the frame as hex pairs with no separators.
  ReadServerLogText(logs, line);
  EXPECT_EQ(logs.FrameTotal(), 1u);
  EXPECT_EQ(logs.HexLineCount(), 0u);
  EXPECT_EQ(HexLine(logs, 0), "");
}

TEST(FrameTexts, HistoryLinesGiveTheExactValue) {
  TimeTable times;
  ChannelStore store(times);
  // 0.1 + 0.2 is not 0.3 in doubles, and the history line prints enough digits to give the stored
  // value back exactly.
  store.AppendSample(197, 0.1 + 0.2, times.Intern("2018-01-19 12:34:56"));
  // A default TimeRef has no time text, so the middle field of that line is empty.
  store.AppendSample(197, -273.15, TimeRef());
  std::string out;
  // Sample indexes count from 1, and each line is index;time;value with no line end of its own.
  AppendHistoryLine(out, store, 197, 1);
  out += "\n";
  AppendHistoryLine(out, store, 197, 2);
  EXPECT_EQ(out, "1;2018-01-19 12:34:56;0.30000000000000004\n2;;-273.15");
}

// Load commands over real files.
class LoadCommands : public ::testing::Test {
 protected:
  std::string Kiss(const std::string& name, std::initializer_list<int> counters) {
    fx::KissWriter w;
    // One timestamp frame comes before all frames of the file, so every frame of a file shares its
    // time.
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
    // The chooser hands back the fixed list; a chooser that returns nullopt plays a cancelled
    // dialog in these tests.
    return [files] { return std::optional(files); };
  }
  // Counters of the frames of the last load command.
  static std::vector<int> Counters(const Session& s) {
    std::vector<int> out;
    const FrameRange load = s.decoder.CurrentLoad();
    // Only the frames of the latest load, the half-open range [first, end), and not those of
    // earlier commands.
    for (size_t i = load.first; i < load.end; ++i) out.push_back(s.decoder.Frame(i).counter);
    return out;
  }
  TempDir dir;
  // The C locale keeps the decimal point a dot in the texts checked below.
  Session s{QLocale::c()};
};

TEST_F(LoadCommands, KissfileSortsWithoutCaseAndSelects197AfterEachFile) {
  // b.kss is written and offered first, yet the file list comes out as A.kss then b.kss, because
  // sorting ignores case.
  const std::string b = Kiss("b.kss", {2, 3}), a = Kiss("A.kss", {1});
  struct Observer : LoadObserver {
    std::vector<std::string> seen;
    Session* s;
    void AfterFile(const std::string& p) override {
      seen.push_back(p + " " + std::to_string(s->SelectedChannel()));
    }
  } observer;
  observer.s = &s;
  const LoadReport r = OpenKissfile(s, Choose({b, a}), &observer);
  EXPECT_EQ(s.fileList, (std::vector<std::string>{a, b}));
  EXPECT_EQ(observer.seen, (std::vector<std::string>{a + " 197", b + " 197"}));
  EXPECT_EQ(Counters(s), (std::vector<int>{1, 2, 3}));
  // InputPath is the last file read, b.kss after sorting.
  EXPECT_EQ(s.InputPath(), b);
  EXPECT_EQ(r.filesRead, 2u);
  EXPECT_EQ(s.display.CounterText(), "#1 / 3");
}

TEST_F(LoadCommands, KissfileResetsServerlogAddsAndCancelRules) {
  const std::string k = Kiss("pass.kss", {1, 2});
  const std::string l1 = Log("one.log", {5}), l2 = Log("two.log", {6, 7});
  OpenKissfile(s, Choose({k}));
  EXPECT_EQ(s.decoder.Store().Count(197), 2);
  // A cancelled "Open Kissfile" resets and reloads the previous list.
  OpenKissfile(s, [] { return std::nullopt; });
  // The count stays 2: the reset cleared the store and the reload of pass.kss refilled it.
  EXPECT_EQ(s.decoder.Store().Count(197), 2);
  EXPECT_EQ(Counters(s), (std::vector<int>{1, 2}));

  OpenServerlog(s, Choose({l2, l1}));
  // Server logs add to what is already loaded: two kiss samples plus three log rows make 5.
  EXPECT_EQ(s.decoder.Store().Count(197), 5);
  EXPECT_EQ(Counters(s), (std::vector<int>{5, 6, 7}));  // rows of both files
  // The files sort as one.log then two.log, and the first row of two.log gets number 1 again.
  EXPECT_EQ(s.decoder.Frame(s.decoder.CurrentLoad().first + 1).number, 1u);
  EXPECT_EQ(s.decoder.Frame(s.decoder.CurrentLoad().first + 2).number, 2u);

  // A cancelled "Open Serverlog" loads nothing.
  const LoadReport cancelled = OpenServerlog(s, [] { return std::nullopt; });
  EXPECT_FALSE(cancelled.ran);
  EXPECT_EQ(s.decoder.Store().Count(197), 5);
  EXPECT_EQ(Counters(s), (std::vector<int>{5, 6, 7}));
}

TEST_F(LoadCommands, UnreadableFileEndsTheCommandAndIsReported) {
  // The chooser offers c, missing, a; sorted, that is a, b, c, so a is read, b fails and c is
  // never reached.
  const std::string a = Kiss("a.kss", {1}), c = Kiss("c.kss", {3});
  const std::string missing = dir.File("b.kss");
  for (bool serverLog : {false, true}) {
    Session t{QLocale::c()};
    const LoadReport r = serverLog ? OpenServerlog(t, Choose({c, missing, a}))
                                   : OpenKissfile(t, Choose({c, missing, a}));
    EXPECT_EQ(r.failedFile, missing);
    // The failure is the system's message for a missing file, and InputPath names the file that
    // failed.
    EXPECT_EQ(r.failure, "No such file or directory");
    EXPECT_EQ(r.filesRead, 1u);
    EXPECT_EQ(t.InputPath(), missing);
  }
}

TEST_F(LoadCommands, DroppedSamplesAreReported) {
  fx::KissWriter w;
  for (int i = 0; i < 1002; ++i) w.Frame(0, Eps(static_cast<uint8_t>(i)));
  // 1002 frames of three channels each go into a store that keeps 1000 samples per channel.
  const LoadReport r = OpenKissfile(s, Choose({dir.Write("full.kss", w.Bytes())}));
  EXPECT_EQ(r.droppedSamples, 6u);  // two frames, three channels each
  EXPECT_EQ(r.telemetryFrames, 1002u);
  EXPECT_EQ(s.decoder.Store().Count(196), 1000);
}

TEST(DisplayTexts, FormatsByKind) {
  const QLocale c = QLocale::c(), de(QLocale::German, QLocale::Germany);
  EXPECT_EQ(FormatUptime(0), "0d 00:00:00");
  EXPECT_EQ(FormatUptime(86400 + 2 * 3600 + 3 * 60 + 4), "1d 02:03:04");
  // 4294967295 s is 49710 days plus 23295 s, which is 06:28:15.
  EXPECT_EQ(FormatUptime(4294967295.0), "49710d 06:28:15");
  EXPECT_EQ(FormatValue(DisplayKind::TwoDecimals, 8.0935, c), "8.09");
  EXPECT_EQ(FormatValue(DisplayKind::TwoDecimals, -171.61, de), "-171,61");
  // There is no group separator, even with five integer digits.
  EXPECT_EQ(FormatValue(DisplayKind::TwoDecimals, 12345.678, c), "12345.68");
  // Rounding -0.001 to two places leaves no minus sign.
  EXPECT_EQ(FormatValue(DisplayKind::TwoDecimals, -0.001, c), "0.00");
  EXPECT_EQ(FormatValue(DisplayKind::StateWord, 5, c), "ON-OC");
  EXPECT_EQ(FormatValue(DisplayKind::StateWord, 15, c), "OFF-UNK");
  EXPECT_EQ(FormatValue(DisplayKind::StateWord, 3, c), "3");  // not another sample's word
  // Integer cuts the fraction off, so 2.5 shows as 2.
  EXPECT_EQ(FormatValue(DisplayKind::Integer, 2.5, c), "2");
  EXPECT_EQ(FormatValue(DisplayKind::Integer, -100, c), "-100");
  EXPECT_EQ(UnixToDate(0, c), c.toString(QDate(1970, 1, 1), QLocale::ShortFormat));
  // At 0 the German text is just the short date with a two-digit year, while 1516365296 also gets
  // its time of day.
  EXPECT_EQ(UnixToDate(0, de), "01.01.70");
  EXPECT_EQ(UnixToDate(1516365296, de), "19.01.18 12:34:56");
  // 4294967295 s lands in 2106, shown with the two-digit year 06.
  EXPECT_EQ(UnixToDate(4294967295.0, de), "07.02.06 06:28:15");
}

TEST(DisplayTexts, SampleIndexAcrossChannelsOfDifferentCounts) {
  Session s{QLocale::c()};
  Decoder& d = s.decoder;
  fx::KissWriter w;
  // Ten EPS frames with raw bus current 100, 200, up to 1000, then three OBC frames whose uptime
  // field is 99 s.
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
  // The raw current at sample 5 is 500, which gives 2.6185 and rounds to 2.62.
  EXPECT_EQ(s.display.ValueText(196), "2.62");  // 500 * 0.005237
  EXPECT_EQ(s.display.ValueText(888), "0");
  // The OBC channels have only three samples, so at index 5 their fields show their empty-slot
  // texts.
  EXPECT_EQ(s.display.ValueText(887), "0d 00:00:00");
  EXPECT_EQ(s.display.ValueText(892), UnixToDate(0, QLocale::c()));
  s.SetSampleIndex(2);
  // Index 2 lies within the OBC samples, so uptime shows 99 s as 00:01:39.
  EXPECT_EQ(s.display.ValueText(887), "0d 00:01:39");
  // A channel with fewer samples pulls the index down to its last sample.
  s.SetSampleIndex(9);
  s.SelectChannel(886);
  EXPECT_EQ(s.display.CounterText(), "#3 / 3");
  // Index 9 is pulled down to 3, the last sample of channel 886.
  EXPECT_EQ(s.display.SampleIndex(), 3);
  // A channel without samples: "#0 / 0" and every field its empty-slot text.
  s.SelectChannel(959);
  EXPECT_EQ(s.display.CounterText(), "#0 / 0");
  EXPECT_EQ(s.display.ValueText(197), "0.00");
  // Each kind has its own empty-slot text: 0.00 for two decimals, OFF for the state word of
  // channel 254, zero uptime, and no receive time.
  EXPECT_EQ(s.display.ValueText(254), "OFF");
  EXPECT_EQ(s.display.ValueText(887), "0d 00:00:00");
  EXPECT_EQ(s.display.RxText(), "");
}

}  // namespace
}  // namespace vorna3
