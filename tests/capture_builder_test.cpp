// Self-check of the fixture builder: frame layout and KISS / server-log escaping.
#include "support/capture_builder.h"

#include <gtest/gtest.h>

namespace vorna3::fixture {
namespace {

// EpsPower{0x00C0, 900, 810} becomes the little-endian pairs C0 00, 84 03 and 2A 03. The frame is
// 16 header bytes, positions 2 to 17, then these six field bytes. So indexes 0 to 15 hold the
// header and index 16 on holds the fields.
TEST(CaptureBuilderTest, TelemetryFrameHasSignatureHeaderAndFields) {
  const std::vector<uint8_t> fields = EpsPower{0x00C0, 900, 810}.Fields();
  const std::vector<uint8_t> frame = TelemetryFrame(7, kPayloadEps, kMsgEpsPower, fields);
  // Frame proper starts at position 2, so position n is frame[n - 2].
  ASSERT_EQ(frame.size(), 16u + 6u);
  EXPECT_EQ(frame[10 - 2], 3);
  EXPECT_EQ(frame[11 - 2], 10);
  EXPECT_EQ(frame[16 - 2], 18);
  EXPECT_EQ(frame[7 - 2], 7);
  EXPECT_EQ(frame[14 - 2], kPayloadEps);
  EXPECT_EQ(frame[15 - 2], kMsgEpsPower);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 16, frame.end()),
            (std::vector<uint8_t>{0xC0, 0x00, 0x84, 0x03, 0x2A, 0x03}));
}

TEST(CaptureBuilderTest, EscapesFendAndFescInKissAndServerLog) {
  const std::vector<uint8_t> bytes = {0x01, 0xC0, 0xDB, 0x02};
  KissWriter kiss;
  kiss.Frame(kCommandData, bytes);
  // A timestamp frame is FEND, command 0x09 and the eight bytes most significant first, then FEND.
  // The data frame's closing C0 is followed by the timestamp's own opening C0, and the C0 and DB
  // inside the time escape like frame bytes.
  kiss.TimestampMs(0x0102030405C0DB08);
  EXPECT_EQ(kiss.Bytes(), (std::vector<uint8_t>{0xC0, 0x00, 0x01, 0xDB, 0xDC, 0xDB, 0xDD, 0x02,
                                                0xC0, 0xC0, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                0xDB, 0xDC, 0xDB, 0xDD, 0x08, 0xC0}));

  ServerLogWriter log(LineEnd::kCrLf);
  log.Line("2018-01-19 12:34:56", bytes);
  // The server log writes the time, a space, then upper-case hex of the bytes as they go on the
  // wire. So 0xC0 shows as DBDC and 0xDB as DBDD, and the line closes with CR LF.
  EXPECT_EQ(log.Text(), "2018-01-19 12:34:56 01DBDCDBDD02\r\n");
  // The 999 milliseconds are dropped, not rounded up to the next second.
  EXPECT_EQ(FormatUtc(UtcMs(2018, 1, 19, 12, 34, 56, 999)), "2018-01-19 12:34:56");
}

}  // namespace
}  // namespace vorna3::fixture
