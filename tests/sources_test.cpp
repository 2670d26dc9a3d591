// The KISS framer and stream reader and the server log reader, on small
// hand-made recordings.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "sources/kiss_framer.h"
#include "sources/kiss_reader.h"
#include "sources/server_log_reader.h"
#include "support/capture_builder.h"
#include "support/decoder_fingerprint.h"

namespace vorna3 {
namespace {

namespace fx = fixture;

// The whole capture as a file is read: the decoder keeps the bytes.
void ReadKiss(Decoder& d, const std::vector<uint8_t>& bytes) {
  auto kept = std::make_shared<std::vector<uint8_t>>(bytes);
  ReadKissBytes(d, {*kept, kept});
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

std::string HexOf(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : bytes) s += {kDigits[b >> 4], kDigits[b & 15]};
  return s;
}

// The bytes of hex dump line `line` with the escapes undone, command byte
// left out.
std::vector<uint8_t> HexLineFrame(const Decoder& d, size_t line) {
  const auto raw = d.HexLineBytes(line);
  std::vector<uint8_t> out;
  for (const uint8_t *p = raw.data(), *end = p + raw.size(); p < end;)
    out.push_back(TakeKissByte(p, end));
  if (!out.empty()) out.erase(out.begin());
  return out;
}

std::vector<int> Counters(const Decoder& d) {
  std::vector<int> out;
  for (size_t i = 0; i < d.FrameTotal(); ++i) out.push_back(d.Frame(i).counter);
  return out;
}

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
  for (const Case& test : cases) {
    Decoder d;
    ReadKiss(d, test.stream);
    EXPECT_EQ(Counters(d), test.counters) << test.name;
    EXPECT_EQ(d.HexLineCount(), test.counters.size()) << test.name;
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
  ASSERT_EQ(d.FrameTotal(), 2u);
  EXPECT_EQ(d.Frame(0).counter, 0xDB);
  EXPECT_EQ(d.Store().Value(196, 1), 0xC0 * 0.005237);
  EXPECT_EQ(d.Store().Value(197, 1), 0xDB * 0.0089931);

  EXPECT_EQ(HexLineFrame(d, 0), frame);
  const std::vector<uint8_t> second = HexLineFrame(d, 1);
  ASSERT_GE(second.size(), 5u);
  EXPECT_EQ(std::vector<uint8_t>(second.end() - 5, second.end()),
            (std::vector<uint8_t>{0xDB, 0xDC, 0xDB, 0x41, 0xDB}));
}

TEST(KissReader, LongFrameStoresTo512AndDumpsEveryByte) {
  Decoder d;
  auto frame = Eps(1);
  frame.resize(599, 0x55);
  frame.back() = 0x77;
  fx::KissWriter w;
  w.Frame(0, frame);
  ReadKiss(d, w.Bytes());
  ASSERT_EQ(d.FrameTotal(), 1u);
  EXPECT_EQ(d.Buffer()[512], 0x55);
  EXPECT_EQ(HexLineFrame(d, 0), frame);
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
  ASSERT_EQ(d.FrameTotal(), 4u);
  EXPECT_EQ(d.Time(d.Frame(0).time).View(), "");
  EXPECT_EQ(d.Time(d.Frame(1).time).View(), "2018-01-19 12:34:56");
  EXPECT_EQ(d.Time(d.Frame(2).time).View(), "2017-12-31 23:59:59");
  const TimeText mixed = d.Time(d.Frame(3).time);
  ASSERT_EQ(mixed.length, 19u);
  EXPECT_EQ(mixed.View().substr(0, 4), "2020");
  // Timestamp frames are not telemetry and add no hex line.
  EXPECT_EQ(d.HexLineCount(), 4u);
  EXPECT_EQ(d.Store().Time(196, 2).View(), "2018-01-19 12:34:56");
}

// A stream with every rule of the framing: escapes (also a FESC before its
// partner at any cut), shared and repeated FENDs, both timestamp forms, a
// short frame reading older bytes, a frame past 512 bytes, a frame the end
// cuts off.
std::vector<uint8_t> EveryRuleStream() {
  fx::KissWriter w;
  w.Raw(std::vector<uint8_t>{0x11, 0xDB, 0xDC});  // before the first FEND
  w.TimestampMs(fx::UtcMs(2024, 5, 17, 9, 41, 23, 417));
  w.Frame(0, fx::TelemetryFrame(0xC0, 5, 1, fx::ObcHousekeeping{0xDB, 0xC0DB, 1, 2}.Fields()));
  w.Frame(0,
          fx::TelemetryFrame(0xDB, 46, 244, fx::EpsSwitches{1, 0xC0C0, 2, 5, 0xDBDB, 7}.Fields()));
  w.Raw(std::vector<uint8_t>{0xC0, 0xC0, 0xC0});
  w.TimestampText("2024-05-17 09:41:25");
  w.Frame(0, fx::TelemetryFrame(3, 46, 240, std::vector<uint8_t>{0xC0}));  // short
  auto big = Eps(4);
  big.resize(700, 0xDB);
  w.Frame(0, big);
  w.Frame(9, std::vector<uint8_t>{'2', '0', '2', '5'});
  w.Frame(0, fx::TelemetryFrame(5, 5, 176, fx::ObcText("HI\xC0\xDB THERE")));
  w.Raw(std::vector<uint8_t>{0xC0, 0x00});  // shared FEND from here
  w.Raw(fx::TelemetryFrame(6, 33, 240, std::vector<uint8_t>{0x9C, 0x18, 0xFC}));
  w.Raw(std::vector<uint8_t>{0xDB, 0x41, 0xC0, 0x00});
  w.Raw(Eps(7));
  w.Raw(std::vector<uint8_t>{0xDB});  // a FESC cut off by the end
  return w.Bytes();
}

TEST(KissStream, PiecesOfAnySizeGiveTheWholeRead) {
  const std::vector<uint8_t> bytes = EveryRuleStream();
  Decoder whole;
  ReadKiss(whole, bytes);
  ASSERT_EQ(whole.FrameTotal(), 7u);
  const std::string expected = support::Fingerprint(whole);

  std::mt19937 random(7);
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}, size_t{0}}) {
    Decoder d;
    KissStream stream(d);
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = piece ? piece : 1 + random() % 40;  // 0: random cuts
      const size_t take = std::min(n, bytes.size() - at);
      stream.Feed({bytes.data() + at, take});
      at += take;
    }
    stream.End();
    EXPECT_EQ(support::Fingerprint(d), expected) << "pieces of " << piece;
  }
}

TEST(KissFramer, HandsOutFramesOnceClosedAndBoundsWhatItHolds) {
  constexpr size_t kMax = 64 * 1024;
  KissFramer framer(kMax);
  std::vector<std::vector<uint8_t>> frames;
  const auto take = [&](std::span<const uint8_t> f) { frames.emplace_back(f.begin(), f.end()); };

  framer.Feed(std::vector<uint8_t>{0x33, 0xC0, 0x00, 0x82, 0xDB}, take);
  EXPECT_TRUE(frames.empty());  // not closed yet
  framer.Feed(std::vector<uint8_t>{0xDC, 0x41, 0xC0, 0xC0}, take);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], (std::vector<uint8_t>{0x00, 0x82, 0xDB, 0xDC, 0x41}));  // still escaped
  EXPECT_EQ(framer.SkippedBytes(), 1u);

  // 10 MB without a FEND: dropped as it comes, never held whole.
  const std::vector<uint8_t> junk(100 * 1024, 0x55);
  size_t largest = 0;
  for (int i = 0; i < 100; ++i) {
    framer.Feed(junk, take);
    largest = std::max(largest, framer.PartialSize());
  }
  EXPECT_LE(largest, kMax);
  EXPECT_EQ(frames.size(), 1u);
  framer.Feed(std::vector<uint8_t>{0xC0, 0x00, 0x01, 0xC0}, take);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1], (std::vector<uint8_t>{0x00, 0x01}));
  EXPECT_EQ(framer.OversizeFrames(), 1u);
  EXPECT_EQ(framer.SkippedBytes(), 1u + 100u * junk.size());

  // A frame broken off by the end of a connection is dropped and counted.
  framer.Feed(std::vector<uint8_t>{0x00, 0x05}, take);
  framer.Drop();
  EXPECT_EQ(framer.DroppedPartials(), 1u);
  framer.Feed(std::vector<uint8_t>{0x06, 0xC0, 0x00, 0x07, 0xC0}, take);  // before a FEND again
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2], (std::vector<uint8_t>{0x00, 0x07}));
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

TEST(ServerLogReader, LinesEscapesAndLengths) {
  Decoder d;
  d.Buffer().Set(30, 0xAA);
  const std::string hex40 = HexOf(Eps(1)).substr(0, 40);
  ReadServerLogText(d, "2018-01-19 12:34:56 " + hex40 + "\n");
  ASSERT_EQ(d.FrameTotal(), 1u);
  EXPECT_EQ(d.Time(d.Frame(0).time).View(), "2018-01-19 12:34:56");
  EXPECT_EQ(d.Buffer()[21], 0x03);  // the 20th byte: high byte of the bus voltage 900
  EXPECT_EQ(d.Buffer()[22], 0);
  EXPECT_EQ(d.Buffer()[23], 0);
  EXPECT_EQ(d.Buffer()[30], 0xAA);  // beyond n + 1: an older byte
  EXPECT_EQ(d.HexLineCount(), 0u);
  EXPECT_TRUE(d.HexLineBytes(0).empty());  // no such line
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
    ASSERT_EQ(d.FrameTotal(), 1u) << c.fields;
    for (size_t i = 0; i < c.bytes.size(); ++i)
      EXPECT_EQ(d.Buffer()[18 + static_cast<int>(i)], c.bytes[i]) << c.fields << " byte " << i;
  }
}

TEST(ServerLogReader, FileStructure) {
  const std::string frame = HexOf(Eps(1));
  Decoder d;
  // Trailing LF: the last line once; a short line: a short time and no frame;
  // CR LF: the CR is part of the hex text and writes 0.
  ReadServerLogText(d, "2018-01-19 12:00:01 " + frame + "\r\n2018-01-19 12:00:02 " + frame +
                           "\n2018-01\n2018-01-19 12:00:03 " + frame + "\n");
  ASSERT_EQ(d.FrameTotal(), 3u);
  EXPECT_EQ(d.Frame(2).number, 3u);
  EXPECT_EQ(d.State().Rx.Text().View(), "2018-01-19 12:00:03");
  EXPECT_EQ(d.Store().Count(197), 3);
  ReadServerLogText(d, "2018-01-19 12:00:04 " + frame);  // no final LF
  ASSERT_EQ(d.FrameTotal(), 4u);
  EXPECT_EQ(d.Frame(3).number, 1u);  // every file counts from 1
}

TEST(ServerLogReader, LineReachingPast512StoresTo512AndIsDecoded) {
  Decoder d;
  std::string hex = HexOf(Eps(9, 1234));
  hex.append(1200 - hex.size(), 'E');
  ReadServerLogText(d, "2018-01-19 12:00:01 " + hex + "\n2018-01-19 12:00:02 " + HexOf(Eps(10)));
  ASSERT_EQ(d.FrameTotal(), 2u);
  EXPECT_EQ(d.Store().Value(196, 1), 1234 * 0.005237);
  EXPECT_EQ(d.Buffer()[512], 0xEE);
}

}  // namespace
}  // namespace vorna3
