// Frame buffer readers, text helpers, channel store, frame log and the
// payload decoders, on hand-written bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "capture_builder.h"
#include "decoding/decoder.h"

namespace vorna3 {
namespace {

namespace fx = fixture;

// Puts a frame proper (without command byte) into the buffer from position 2
// and offers it to the decoder, as a reader would.
bool Feed(Decoder& d, const std::vector<uint8_t>& frame) {
  d.buffer.Set(1, 0);
  d.buffer.Store(2, frame.data(), frame.size());
  return AcceptFrame(d, RawFrameRef{});
}

TEST(FieldReaders, MatchTheirByteRules) {
  struct Case {
    std::vector<uint8_t> bytes;
    int s8;
    int u16, s16;
  } cases[] = {
      {{0x34, 0x12}, 0x34, 4660, 4660}, {{0xFF, 0xFF}, -1, 65535, -1},
      {{0x80, 0x00}, -128, 128, 128},   {{0x7F, 0x80}, 127, 0x807F, -32641},
      {{0x00, 0x80}, 0, 32768, -32768},
  };
  for (const Case& c : cases) {
    FrameBuffer b;
    b.Store(20, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ReadS8(b, 20), c.s8);
    EXPECT_EQ(ReadU16(b, 20), c.u16);
    EXPECT_EQ(ReadS16(b, 20), c.s16);
    // The readers agree with the general assembler.
    const uint8_t slots[] = {0, c.bytes[0], c.bytes[1]};
    EXPECT_EQ(AssembleLE(slots, 1, 2, true), c.u16);
    EXPECT_EQ(AssembleLE(slots, 1, 2, false), c.s16);
  }
}

TEST(FieldReaders, ReadU32CoversTheWholeUnsignedRange) {
  struct Case {
    uint8_t bytes[4];
    uint32_t value;
  } cases[] = {
      {{0xFF, 0xFF, 0xFF, 0x7F}, 2147483647u},
      {{0x01, 0x00, 0x00, 0x80}, 2147483649u},  // used to abandon the frame
      {{0xFF, 0xFF, 0xFF, 0xFF}, 4294967295u},
      {{0x00, 0x00, 0x00, 0x00}, 0u},
  };
  for (const Case& c : cases) {
    FrameBuffer b;
    b.Store(509, c.bytes, 4);
    EXPECT_EQ(ReadU32(b, 509), c.value);
    const uint8_t slots[] = {0, c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]};
    EXPECT_EQ(AssembleLE(slots, 1, 4, true), static_cast<double>(c.value));
  }
}

TEST(AssembleLE, GuardTellsTheNotifierAndReturnsMinusOne) {
  std::vector<std::string> told;
  SetGuardNotifier([&](std::string_view m) { told.emplace_back(m); });
  const uint8_t slots[] = {0, 1, 2, 3};
  EXPECT_EQ(AssembleLE(slots, 3, 2, true), -1);
  EXPECT_EQ(AssembleLE(slots, -1, 2, true), -1);
  EXPECT_EQ(AssembleLE(slots, 1, 0, true), 1 + 2 * 256 + 3 * 65536);  // last 0: highest slot
  EXPECT_EQ(AssembleLE(slots, 2, 2, false), 2);                       // one byte: unsigned
  EXPECT_EQ(AssembleLE(slots, 1, 9, true), 0);                        // no such slot
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], "Start record can not be greater then End record...!");
  SetGuardNotifier(nullptr);
}

TEST(TextHelpers, PadAndHex) {
  EXPECT_EQ(PadRight("ab", 10), "ab        ");
  EXPECT_EQ(PadRight("Board Temperature", 10), "Board Temperature");
  EXPECT_EQ(HexByte(5), "05");
  EXPECT_EQ(HexByte(255), "FF");
  EXPECT_EQ(PlainHex(240), "F0");
  EXPECT_EQ(PlainHex(1), "1");
  EXPECT_EQ(PlainHex(0), "0");
}

TEST(ChannelStore, EmptySlotsReadZeroAndEmptyTimeAndResetEmpties) {
  TimeTable times;
  ChannelStore store(times);
  const TimeId t = times.Intern("2018-01-19 12:34:56");
  EXPECT_EQ(store.Count(197), 0);
  EXPECT_EQ(store.Value(197, 1), 0);
  EXPECT_EQ(store.Time(197, 1), "");
  ASSERT_TRUE(store.AppendSample(197, 8.1, t));
  EXPECT_EQ(store.Count(197), 1);
  EXPECT_EQ(store.Value(197, 1), 8.1);
  EXPECT_EQ(store.Time(197, 1), "2018-01-19 12:34:56");
  EXPECT_EQ(store.Value(197, 2), 0);
  EXPECT_EQ(store.Value(197, 0), 0);
  store.ResetChannels();
  EXPECT_EQ(store.Count(197), 0);
  EXPECT_EQ(store.Value(197, 1), 0);
  EXPECT_EQ(store.Time(197, 1), "");
}

TEST(ChannelStore, FullHistoryDropsTheNewSampleAndKeepsItsCount) {
  TimeTable times;
  ChannelStore store(times);
  for (int i = 1; i <= kMaxSamples; ++i) ASSERT_TRUE(store.AppendSample(888, i, 0));
  EXPECT_FALSE(store.AppendSample(888, 5000, 0));
  EXPECT_EQ(store.Count(888), 1000);
  EXPECT_EQ(store.Value(888, 1000), 1000);
  EXPECT_EQ(store.Value(888, 1001), 0);
}

TEST(TimeTable, InternsRepeatsOnceAndCutsAt19) {
  TimeTable t;
  EXPECT_EQ(t.Intern(""), 0u);
  const TimeId a = t.Intern("2018-01-19 12:34:56");
  EXPECT_EQ(t.Intern("2018-01-19 12:34:56"), a);
  EXPECT_EQ(t.Text(t.Intern("2018-01-19 12:34:56 extra")), "2018-01-19 12:34:56");
}

TEST(DecodeFrame, FrameLogAndTypeLines) {
  Decoder d;
  d.state.Rx.SetText("2018-01-19 12:34:56");
  d.state.FrameCount = 11;
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(5, 46, 240, fx::EpsPower{}.Fields())));
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(255, 99, 1, {})));
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(0, 5, 2, {})));
  d.state.FrameCount = 10000;
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(7, 19, 3, {})));

  ASSERT_EQ(d.frames.size(), 4u);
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
  ASSERT_EQ(d.typeList.size(), 3u);
  EXPECT_EQ(FrameTypeLine(d, 0), "EPS F0");
  EXPECT_EQ(FrameTypeLine(d, 1), "63 = unknown 1");
  EXPECT_EQ(FrameTypeLine(d, 2), "File 3");
}

TEST(DecodeFrame, FrameWithoutSignatureIsIgnored) {
  Decoder d;
  auto frame = fx::TelemetryFrame(1, 46, 240, fx::EpsPower{}.Fields());
  frame[14] = 0x13;  // position 16
  EXPECT_FALSE(Feed(d, frame));
  EXPECT_EQ(d.state.FrameCount, 0u);
  EXPECT_TRUE(d.frames.empty());
}

// One decoded value per row: the frame's field bytes and the stored value.
struct ValueCase {
  uint8_t payload, message;
  std::vector<uint8_t> fields;  // from position 18
  int channel;
  double value;
};

TEST(PayloadDecoders, StoreTheScaledValues) {
  const ValueCase cases[] = {
      {46, 240, {0xE8, 0x03}, 196, 1000 * 0.005237},
      {46, 240, {0x00, 0x80}, 196, -32768 * 0.005237},
      {46, 240, {0, 0, 0x84, 0x03}, 197, 900 * 0.0089931},
      {46, 240, {0, 0, 0, 0, 0, 0}, 198, 0 * 0.372434 - 273.15},
      {46, 240, {0, 0, 0, 0, 0xE8, 0x03}, 198, 1000 * 0.372434 - 273.15},
      {46, 244, {3, 0xFF, 0xFF}, 254, 3},
      {46, 244, {3, 0xFF, 0xFF}, 255, 65535 / 1.5702},
      {46, 244, {0, 0, 0, 0x10, 0x27}, 256, 10000 * 0.0019},
      {46, 244, {0, 0, 0, 0, 0, 15}, 257, 15},
      {46, 244, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 258, 65535 / 1.581},
      {46, 244, {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x27}, 259, 10000 * 0.001901},
      {33, 240, {0x9C}, 959, -100},
      {33, 240, {0, 0x18, 0xFC}, 960, -1000},
      {33, 240, {0, 0, 0, 0xFF, 0x7F}, 961, 32767},
      {33, 240, {0, 0, 0, 0, 0, 0xFF, 0xFF}, 962, 65535},
      {5, 1, {0x23}, 886, 0x23},
      {5, 1, {0, 0x04, 0x03, 0x02, 0x01}, 887, 0x01020304},
      {5, 1, {0, 0, 0, 0, 0, 0x34, 0x12}, 888, 0x1234},
      {5, 1, {0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 889, 65535},
      {5, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 890, 1},
      {5, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, 891, 7},
      // 2^31 and more: a value like any other, and the later fields follow.
      {5, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x80}, 892, 2147483648.0},
      {5, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 9}, 893, 9},
      {5, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200}, 894, 200},
  };
  for (const ValueCase& c : cases) {
    Decoder d;
    std::vector<uint8_t> fields = c.fields;
    fields.resize(48, 0);
    ASSERT_TRUE(Feed(d, fx::TelemetryFrame(1, c.payload, c.message, fields)));
    ASSERT_EQ(d.store.Count(c.channel), 1) << c.channel;
    EXPECT_EQ(d.store.Value(c.channel, 1), c.value) << "channel " << c.channel;
    // Every field of the message got its sample.
    const auto table = FieldsOf(d.frames[0]);
    EXPECT_EQ(d.rowRaw.size(), table.size());
    for (const FieldDef& f : table) EXPECT_EQ(d.store.Count(f.channel), 1);
  }
}

TEST(PayloadDecoders, TextMessageKeepsBytesBelow127AndReplacesTheLastOne) {
  Decoder d;
  std::vector<uint8_t> text = {'H', 'E', 'L', 'L', 'O'};
  text.resize(41, 0x80);
  text[20] = 0xFF;
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(1, 5, 176, text)));
  EXPECT_EQ(d.textMessage, "HELLO");
  auto tabbed = fx::ObcText("A\tB");  // control characters stay
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(2, 5, 176, tabbed)));
  EXPECT_EQ(d.textMessage.substr(0, 3), "A\tB");
  EXPECT_EQ(d.textMessage.size(), 41u);
  EXPECT_TRUE(d.rowRaw.empty());
}

TEST(PayloadDecoders, NotDecodedMessagesOnlyLog) {
  for (auto [payload, message] :
       {std::pair<int, int>{5, 2}, {46, 241}, {33, 1}, {25, 240}, {126, 1}, {99, 240}}) {
    Decoder d;
    ASSERT_TRUE(
        Feed(d, fx::TelemetryFrame(1, static_cast<uint8_t>(payload), static_cast<uint8_t>(message),
                                   std::vector<uint8_t>(48, 0x11))));
    EXPECT_EQ(d.frames.size(), 1u);
    EXPECT_TRUE(d.rowRaw.empty());
    for (const ChannelDef& c : kChannelTable) EXPECT_EQ(d.store.Count(c.number), 0);
  }
}

TEST(PayloadDecoders, FullHistoryDropsOnlyThatSampleAndCountsIt) {
  Decoder d;
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(Feed(d, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{1, 2, 3}.Fields())));
  // Fill only "Bus Voltage" further: the other two channels are full as well,
  // so one frame now drops three samples and still records its row.
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{7, 8, 9}.Fields())));
  EXPECT_EQ(d.store.Count(196), 1000);
  EXPECT_EQ(d.store.Value(197, 1000), 2 * 0.0089931);
  EXPECT_EQ(d.droppedSamples, 3u);
  ASSERT_EQ(d.rowRaw.size(), 1001u * 3);
  EXPECT_EQ(d.rowRaw.back(), 9);
  // A frame of another message still decodes in full.
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(1, 33, 240, fx::StrxStatus{-80, 1, 2, 3}.Fields())));
  EXPECT_EQ(d.store.Value(959, 1), -80);
  EXPECT_EQ(d.store.Value(962, 1), 3);
}

TEST(DecodeFrame, ShortFrameReadsOlderBytesOfTheBuffer) {
  Decoder d;
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{10, 20, 30}.Fields())));
  // A frame ending at position 19 changes "Bus Current"'s low byte only.
  auto shortFrame = fx::TelemetryFrame(2, 46, 240, {});
  shortFrame.push_back(11);
  ASSERT_TRUE(Feed(d, shortFrame));
  EXPECT_EQ(d.store.Value(196, 2), 11 * 0.005237);
  EXPECT_EQ(d.store.Value(197, 2), 20 * 0.0089931);
}

TEST(RxTimestamp, UnixMillisShowsUtcSecondsTruncated) {
  RxTimestamp rx;
  rx.SetUnixMillis(fx::UtcMs(2018, 1, 19, 12, 34, 56, 999));
  EXPECT_EQ(rx.Text(), "2018-01-19 12:34:56");
  rx.SetUnixMillis(0);
  EXPECT_EQ(rx.Text(), "1970-01-01 00:00:00");
  rx.SetUnixMillis(fx::UtcMs(2038, 1, 19, 3, 14, 8));
  EXPECT_EQ(rx.Text(), "2038-01-19 03:14:08");
  rx.SetText("abc");
  EXPECT_EQ(rx.Text(), "abc");
}

TEST(Census, ListsChannelsWithSamplesInNumberOrder) {
  Decoder d;
  for (int i = 0; i < 3; ++i) Feed(d, fx::TelemetryFrame(1, 5, 1, fx::ObcHousekeeping{}.Fields()));
  for (int i = 0; i < 5; ++i) Feed(d, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{}.Fields()));
  const auto lines = RunCensus(d);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "196 | Bus Current | 5");
  EXPECT_EQ(lines[3], "886 | Software Ident | 3");
  EXPECT_EQ(lines[11], "894 | Reboot Cause | 3");
  EXPECT_EQ(d.store.Value(886, 4), 0);
  EXPECT_EQ(FrameTypeLine(d, d.typeList.size() - 1), "894 | Reboot Cause | 3");
}

}  // namespace
}  // namespace vorna3
