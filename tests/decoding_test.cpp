// Frame buffer readers, channel store, reception times, the decoder's
// record of frames and the payload decoders, on hand-written bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "decoding/decoder.h"
#include "support/capture_builder.h"
#include "support/decoder_feed.h"

namespace vorna3 {
namespace {

namespace fx = fixture;
using support::Feed;
using support::FeedKiss;

// The oracle of the field readers: slots first..last of `slots` (slots[0]
// is slot 0) assembled little-endian, one byte at a time. last <= 0 means
// the highest slot. With `isUnsigned` clear, the most significant byte is
// taken as two's complement. Slots out of range give 0; a refused range
// (last < first, or first < 0) gives -1 with `guard` set.
struct Assembled {
  double value;
  bool guard;
};
Assembled AssembleLE(std::span<const uint8_t> slots, int first, int last, bool isUnsigned) {
  const int highest = static_cast<int>(slots.size()) - 1;
  if (last <= 0) last = highest;
  if (last < first || first < 0) return {-1, true};
  if (last > highest) return {0, false};  // a slot that does not exist
  double result = slots[first];
  double weight = 1;
  for (int i = first + 1; i <= last; ++i) {
    weight *= 256;
    if (i < last || isUnsigned || slots[i] < 128)
      result += slots[i] * weight;
    else
      result += (slots[i] - 256) * weight;
  }
  return {result, false};
}

// The reception time as frames get it, and as the state shows it.
std::string TimeOf(RxTimestamp& rx) {
  TimeTable times;
  const std::string given = times.Text(rx.Ref(times)).String();
  EXPECT_EQ(rx.Text().String(), given);
  return given;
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
    EXPECT_EQ(AssembleLE(slots, 1, 2, true).value, c.u16);
    EXPECT_EQ(AssembleLE(slots, 1, 2, false).value, c.s16);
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
    EXPECT_EQ(AssembleLE(slots, 1, 4, true).value, static_cast<double>(c.value));
  }
}

TEST(AssembleLE, GuardResultIsMinusOneWithTheGuardSet) {
  const uint8_t slots[] = {0, 1, 2, 3};
  struct Case {
    int first, last;
    bool isUnsigned;
    double value;
    bool guard;
  } cases[] = {
      {3, 2, true, -1, true},
      {-1, 2, true, -1, true},
      {1, 0, true, 1 + 2 * 256 + 3 * 65536, false},  // last 0: highest slot
      {2, 2, false, 2, false},                       // one byte: unsigned
      {1, 9, true, 0, false},                        // no such slot
  };
  for (const Case& c : cases) {
    const Assembled a = AssembleLE(slots, c.first, c.last, c.isUnsigned);
    EXPECT_EQ(a.value, c.value) << c.first << ".." << c.last;
    EXPECT_EQ(a.guard, c.guard) << c.first << ".." << c.last;
  }
}

TEST(ChannelStore, EmptySlotsReadZeroAndEmptyTimeAndResetEmpties) {
  TimeTable times;
  ChannelStore store(times);
  const TimeRef t = times.Intern("2018-01-19 12:34:56");
  EXPECT_EQ(store.Count(197), 0);
  EXPECT_EQ(store.Value(197, 1), 0);
  EXPECT_EQ(store.Time(197, 1).View(), "");
  ASSERT_TRUE(store.AppendSample(197, 8.1, t));
  ASSERT_TRUE(store.AppendSample(198, 1.5, TimeRef::Seconds(1516365296)));
  EXPECT_EQ(store.Count(197), 1);
  EXPECT_EQ(store.Value(197, 1), 8.1);
  EXPECT_EQ(store.Time(197, 1).View(), "2018-01-19 12:34:56");
  EXPECT_EQ(store.Time(198, 1).View(), "2018-01-19 12:34:56");
  EXPECT_EQ(store.Value(197, 2), 0);
  EXPECT_EQ(store.Value(197, 0), 0);
  store.ResetChannels();
  EXPECT_EQ(store.Count(197), 0);
  EXPECT_EQ(store.Value(197, 1), 0);
  EXPECT_EQ(store.Time(197, 1).View(), "");
}

TEST(ChannelStore, FullHistoryDropsTheNewSampleAndKeepsItsCount) {
  TimeTable times;
  ChannelStore store(times);
  for (int i = 1; i <= kMaxSamples; ++i) ASSERT_TRUE(store.AppendSample(888, i, TimeRef()));
  EXPECT_FALSE(store.AppendSample(888, 5000, TimeRef()));
  EXPECT_EQ(store.Count(888), 1000);
  EXPECT_EQ(store.Value(888, 1000), 1000);
  EXPECT_EQ(store.Value(888, 1001), 0);
}

TEST(TimeTable, InternsRepeatsOnceAndCutsAt19) {
  TimeTable t;
  EXPECT_EQ(t.Intern(""), TimeRef());
  const TimeRef a = t.Intern("2018-01-19 12:34:56");
  EXPECT_EQ(t.Intern("2018-01-19 12:34:56"), a);
  EXPECT_EQ(t.Size(), 2u);
  EXPECT_EQ(t.Text(t.Intern("2018-01-19 12:34:56 extra")).View(), "2018-01-19 12:34:56");
  EXPECT_EQ(t.Text(TimeRef()).View(), "");
}

// A timestamp text in the form the seconds are shown in is kept as seconds
// (no table entry) and shows as the same text; any other text is kept as it
// came.
TEST(TimeTable, TimestampTextsShowAsTheyCameWhetherKeptAsSecondsOrText) {
  const struct {
    const char* text;
    bool asSeconds;
  } cases[] = {
      {"2018-01-19 12:34:56", true},  {"1970-01-01 00:00:00", true},
      {"2024-02-29 23:59:59", true},  {"2000-02-29 00:00:00", true},
      {"9999-12-31 23:59:59", true},  {"2023-02-29 00:00:00", false},
      {"1900-02-29 00:00:00", false}, {"2024-04-31 00:00:00", false},
      {"2024-05-17 09:41:02", true},  {"2024-05-17 09:41:60", false},
      {"2024-05-17 24:00:00", false}, {"2024-05-17 23:59:59", true},
      {"2024-13-01 00:00:00", false}, {"2024-00-10 00:00:00", false},
      {"1969-12-31 23:59:59", false}, {"2024-05-17T09:41:02", false},
      {"2024-05-17 9:41:02 ", false}, {"2024-05-1a 09:41:02", false},
      {"2024-05-17 09:41", false},    {"", false},
  };
  TimeTable shared;  // one after the other: the minute read last is kept
  for (const auto& c : cases) {
    RxTimestamp rx;
    rx.SetText(c.text);
    TimeTable times;
    const TimeRef ref = rx.Ref(times);
    EXPECT_EQ(times.Text(ref).View(), c.text);
    EXPECT_EQ(UtcSecondsOfText(c.text).has_value(), c.asSeconds) << c.text;
    EXPECT_EQ(times.Size(), c.asSeconds || !*c.text ? 1u : 2u) << c.text;
    EXPECT_EQ(shared.Text(shared.FromText(c.text)).View(), c.text);
    if (c.asSeconds) {
      EXPECT_EQ(shared.FromText(c.text), ref) << c.text;
    }
  }
  // Seconds from 1970 to 9999 read back from their texts.
  for (uint64_t s = 0; s < 2'932'897ull * 86400; s += 86400 * 97 + 3607) {
    char text[19];
    FormatUtcSeconds(s, text);
    EXPECT_EQ(UtcSecondsOfText({text, 19}), s) << std::string_view(text, 19);
  }
}

TEST(DecodeFrame, RecordsNumberTimeHeaderAndTypeListOfEveryFrame) {
  Decoder d;
  d.State().Rx.SetText("2018-01-19 12:34:56");
  d.State().FrameCount = 11;
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(5, 46, 240, fx::EpsPower{}.Fields())));
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(255, 99, 1, {})));
  d.State().Rx.SetUnixMillis(fx::UtcMs(2024, 5, 17, 9, 41, 23, 417));
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(0, 5, 2, {})));
  d.State().FrameCount = 10000;
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(7, 19, 3, {})));

  ASSERT_EQ(d.FrameTotal(), 4u);
  const struct {
    uint32_t number;
    const char* time;
    uint8_t counter, payload, message;
  } expected[] = {{12, "2018-01-19 12:34:56", 5, 46, 240},
                  {13, "2018-01-19 12:34:56", 255, 99, 1},
                  {14, "2024-05-17 09:41:23", 0, 5, 2},
                  {10001, "2024-05-17 09:41:23", 7, 19, 3}};
  for (size_t i = 0; i < 4; ++i) {
    const FrameView f = d.Frame(i);
    EXPECT_EQ(f.number, expected[i].number) << i;
    EXPECT_EQ(d.Time(f.time).View(), expected[i].time) << i;
    EXPECT_EQ(f.counter, expected[i].counter) << i;
    EXPECT_EQ(f.payload, expected[i].payload) << i;
    EXPECT_EQ(f.message, expected[i].message) << i;
  }
  // The OBC frame has no frame-type line.
  ASSERT_EQ(d.TypeListSize(), 3u);
  EXPECT_EQ(d.TypeListAt(0).frame, 0u);
  EXPECT_EQ(d.TypeListAt(1).frame, 1u);
  EXPECT_EQ(d.TypeListAt(2).frame, 3u);
  // No bytes were kept: no hex dump lines.
  EXPECT_EQ(d.HexLineCount(), 0u);
}

TEST(DecodeFrame, LoadsNameTheirFrames) {
  Decoder d;
  Feed(d, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{}.Fields()));
  d.BeginLoad();
  EXPECT_TRUE(d.CurrentLoad().empty());
  Feed(d, fx::TelemetryFrame(2, 46, 240, fx::EpsPower{}.Fields()));
  Feed(d, fx::TelemetryFrame(3, 46, 240, fx::EpsPower{}.Fields()));
  EXPECT_EQ(d.CurrentLoad().first, 1u);
  EXPECT_EQ(d.CurrentLoad().end, 3u);
}

TEST(DecodeFrame, FrameWithoutSignatureIsIgnored) {
  Decoder d;
  auto frame = fx::TelemetryFrame(1, 46, 240, fx::EpsPower{}.Fields());
  frame[14] = 0x13;  // position 16
  EXPECT_FALSE(Feed(d, frame));
  EXPECT_EQ(d.State().FrameCount, 0u);
  EXPECT_EQ(d.FrameTotal(), 0u);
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
    ASSERT_EQ(d.Store().Count(c.channel), 1) << c.channel;
    EXPECT_EQ(d.Store().Value(c.channel, 1), c.value) << "channel " << c.channel;
    // Every field of the message got its sample, and the frame's field
    // values give the same.
    const FrameFields values = d.Fields(0);
    EXPECT_EQ(values.size(), KindOf(c.payload, c.message).message->fields.size());
    for (const FieldValue& v : values) {
      EXPECT_EQ(d.Store().Count(v.field->channel), 1);
      EXPECT_EQ(v.Value(), d.Store().Value(v.field->channel, 1));
    }
  }
}

TEST(PayloadDecoders, TextMessageKeepsBytesBelow127AndReplacesTheLastOne) {
  Decoder d;
  std::vector<uint8_t> text = {'H', 'E', 'L', 'L', 'O'};
  text.resize(41, 0x80);
  text[20] = 0xFF;
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(1, 5, 176, text)));
  EXPECT_EQ(d.TextMessage(), "HELLO");
  auto tabbed = fx::ObcText("A\tB");  // control characters stay
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(2, 5, 176, tabbed)));
  EXPECT_EQ(d.TextMessage().substr(0, 3), "A\tB");
  EXPECT_EQ(d.TextMessage().size(), 41u);
  EXPECT_EQ(d.Fields(1).size(), 0u);
}

TEST(PayloadDecoders, NotDecodedMessagesOnlyLog) {
  for (auto [payload, message] :
       {std::pair<int, int>{5, 2}, {46, 241}, {33, 1}, {25, 240}, {126, 1}, {99, 240}}) {
    Decoder d;
    ASSERT_TRUE(
        Feed(d, fx::TelemetryFrame(1, static_cast<uint8_t>(payload), static_cast<uint8_t>(message),
                                   std::vector<uint8_t>(48, 0x11))));
    EXPECT_EQ(d.FrameTotal(), 1u);
    EXPECT_EQ(d.Fields(0).size(), 0u);
    for (const ChannelDef& c : kChannelTable) EXPECT_EQ(d.Store().Count(c.number), 0);
  }
}

TEST(PayloadDecoders, FullHistoryDropsOnlyThatSampleAndCountsIt) {
  Decoder d;
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(Feed(d, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{1, 2, 3}.Fields())));
  // Fill only "Bus Voltage" further: the other two channels are full as well,
  // so one frame now drops three samples and still records its row.
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{7, 8, 9}.Fields())));
  EXPECT_EQ(d.Store().Count(196), 1000);
  EXPECT_EQ(d.Store().Value(197, 1000), 2 * 0.0089931);
  EXPECT_EQ(d.DroppedSamples(), 3u);
  // The frame keeps its values all the same.
  ASSERT_EQ(d.FrameTotal(), 1001u);
  const FrameFields last = d.Fields(1000);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last.begin()[2].raw, 9);
  // A frame of another message still decodes in full.
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(1, 33, 240, fx::StrxStatus{-80, 1, 2, 3}.Fields())));
  EXPECT_EQ(d.Store().Value(959, 1), -80);
  EXPECT_EQ(d.Store().Value(962, 1), 3);
  // A reset lets the histories take samples again.
  d.ResetChannels();
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{7, 8, 9}.Fields())));
  EXPECT_EQ(d.Store().Count(196), 1);
  EXPECT_EQ(d.DroppedSamples(), 3u);
}

TEST(DecodeFrame, ShortFrameReadsOlderBytesOfTheBuffer) {
  Decoder d;
  ASSERT_TRUE(Feed(d, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{10, 20, 30}.Fields())));
  // A frame ending at position 19 changes "Bus Current"'s low byte only.
  auto shortFrame = fx::TelemetryFrame(2, 46, 240, {});
  shortFrame.push_back(11);
  ASSERT_TRUE(Feed(d, shortFrame));
  EXPECT_EQ(d.Store().Value(196, 2), 11 * 0.005237);
  EXPECT_EQ(d.Store().Value(197, 2), 20 * 0.0089931);
}

// A frame's field values as the read view gives them must be what was
// decoded: read back from the frame's own bytes when they hold every field,
// kept when the frame is short (older bytes of the buffer) or has no bytes.
TEST(DecodeFrame, FieldValuesReadBackEqualWhatWasDecoded) {
  Decoder d;
  std::vector<std::vector<uint8_t>> frames = {
      fx::TelemetryFrame(1, 5, 1, fx::ObcHousekeeping{0x23, 0xC0DBC0DB, 0xDBDB, 0xC0C0}.Fields()),
      fx::TelemetryFrame(2, 46, 244, fx::EpsSwitches{1, 0xC0DB, 2, 5, 0xDDDC, 7}.Fields()),
      fx::TelemetryFrame(3, 46, 240, std::vector<uint8_t>{0xC0, 0x00}),  // short: older bytes
      fx::TelemetryFrame(4, 33, 240, fx::StrxStatus{-80, -3000, 0xDB, 0xC0}.Fields()),
  };
  for (const auto& f : frames) ASSERT_TRUE(FeedKiss(d, f));
  ASSERT_TRUE(Feed(d, frames[1]));  // no bytes kept
  ASSERT_EQ(d.FrameTotal(), 5u);
  EXPECT_EQ(d.HexLineCount(), 4u);
  for (size_t i = 0; i < d.FrameTotal(); ++i) {
    const FrameFields values = d.Fields(i);
    ASSERT_GT(values.size(), 0u);
    const int sample = i == 4 ? 2 : 1;  // the last frame repeats the second's message
    for (const FieldValue& v : values)
      EXPECT_EQ(v.Value(), d.Store().Value(v.field->channel, sample))
          << "frame " << i << " channel " << v.field->channel;
  }
}

TEST(RxTimestamp, UnixMillisShowsUtcSecondsTruncated) {
  RxTimestamp rx;
  rx.SetUnixMillis(fx::UtcMs(2018, 1, 19, 12, 34, 56, 999));
  EXPECT_EQ(TimeOf(rx), "2018-01-19 12:34:56");
  rx.SetUnixMillis(0);
  EXPECT_EQ(TimeOf(rx), "1970-01-01 00:00:00");
  rx.SetUnixMillis(fx::UtcMs(2038, 1, 19, 3, 14, 8));
  EXPECT_EQ(TimeOf(rx), "2038-01-19 03:14:08");
  rx.SetText("abc");
  EXPECT_EQ(TimeOf(rx), "abc");
}

TEST(Census, ListsChannelsWithSamplesInNumberOrderAfterTheFrameTypes) {
  Decoder d;
  for (int i = 0; i < 3; ++i) Feed(d, fx::TelemetryFrame(1, 5, 1, fx::ObcHousekeeping{}.Fields()));
  for (int i = 0; i < 5; ++i) Feed(d, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{}.Fields()));
  const auto census = d.AddCensus();
  ASSERT_EQ(census.size(), 12u);
  EXPECT_EQ(census[0].channel, 196);
  EXPECT_EQ(census[0].count, 5);
  EXPECT_EQ(census[3].channel, 886);
  EXPECT_EQ(census[3].count, 3);
  EXPECT_EQ(census[11].channel, 894);
  EXPECT_EQ(d.Store().Value(886, 4), 0);
  // Five EPS frame-type lines, then the census; a later frame comes after it.
  Feed(d, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{}.Fields()));
  ASSERT_EQ(d.TypeListSize(), 5u + 12u + 1u);
  EXPECT_EQ(d.TypeListAt(4).frame, 7u);
  EXPECT_EQ(d.TypeListAt(5).census->channel, 196);
  EXPECT_EQ(d.TypeListAt(16).census->channel, 894);
  EXPECT_EQ(d.TypeListAt(17).census, nullptr);
  EXPECT_EQ(d.TypeListAt(17).frame, 8u);
}

}  // namespace
}  // namespace vorna3
