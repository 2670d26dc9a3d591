// Live reception without a socket: the recorder, its captures and the pass
// rules, with pieces and arrival times given by the test.
#include "live/live_reception.h"

#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <span>

#include "live_fixtures.h"
#include "support/capture_builder.h"
#include "support/decoder_fingerprint.h"
#include "support/temp_dir.h"

namespace vorna3 {
namespace {

namespace fx = fixture;
using namespace std::chrono_literals;
using support::ReadFile;

// The decoded state of the current load: frames with their field values,
// the buffer, the reception time and every history.
std::string LoadState(const Decoder& d) {
  support::FingerprintOptions load;
  load.currentLoadOnly = true;
  return support::Fingerprint(d, load);
}

constexpr std::chrono::system_clock::time_point kPassStart = std::chrono::system_clock::time_point(
    std::chrono::milliseconds(fx::UtcMs(2024, 5, 17, 9, 41, 23)));

ArrivalTime At(std::chrono::seconds after) {
  return {kPassStart + after, std::chrono::steady_clock::time_point(after)};
}

std::span<const uint8_t> Bytes(const std::vector<uint8_t>& v) {
  return v;
}

class LiveReceptionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.IsValid()); }
  std::string Dir() const { return dir_.Path(); }
  support::TempDir dir_;
  Session s_{QLocale::c()};
};

TEST_F(LiveReceptionTest, StampsUnannouncedFramesAndRecordsWhatItDecodes) {
  LiveReception r(s_, {Dir(), 15min});
  fx::KissWriter w;
  w.Frame(0, Eps(1));                                     // no timestamp: stamped on arrival
  w.TimestampMs(fx::UtcMs(2024, 5, 17, 9, 41, 30, 250));  // the stream's own
  w.Frame(0, Eps(0xC0, 0xDB));                            // escapes
  w.Frame(0, fx::TelemetryFrame(3, 46, 240, std::vector<uint8_t>{0x11}));  // short: older bytes
  w.Frame(0, Eps(4));
  const std::vector<uint8_t> stream = w.Bytes();
  // Cut right after a FESC, so that its partner comes in the next piece.
  size_t cut = 0;
  while (stream[cut] != 0xDB) ++cut;
  r.Receive({stream.data(), cut + 1}, At(0s));
  r.Receive({stream.data() + cut + 1, stream.size() - cut - 1}, At(2s));
  r.EndPass();

  ASSERT_EQ(s_.decoder.FrameTotal(), 4u);
  EXPECT_EQ(r.Counts().telemetryFrames, 4u);
  EXPECT_EQ(r.Counts().frames, 4u);  // data frames; the stream's timestamp frame is not one
  EXPECT_EQ(s_.decoder.Time(s_.decoder.Frame(0).time).View(), "2024-05-17 09:41:23");
  EXPECT_EQ(s_.decoder.Time(s_.decoder.Frame(1).time).View(), "2024-05-17 09:41:30");
  // A data frame after a data frame, with no timestamp frame between, is
  // stamped again on arrival.
  EXPECT_EQ(s_.decoder.Time(s_.decoder.Frame(2).time).View(), "2024-05-17 09:41:25");
  EXPECT_EQ(s_.decoder.Time(s_.decoder.Frame(3).time).View(), "2024-05-17 09:41:25");
  EXPECT_EQ(r.CapturePath(), Dir() + "/VORNA3_20240517_094123.kss");
  EXPECT_EQ(s_.InputPath(), r.CapturePath());
  EXPECT_EQ(s_.SelectedChannel(), 197);

  // The capture: each data frame after a timestamp frame, one of its
  // arrival time where the stream sent none.
  const std::string capture = ReadFile(r.CapturePath());
  fx::KissWriter stamp;
  stamp.TimestampMs(fx::UtcMs(2024, 5, 17, 9, 41, 23));
  const std::string stampBytes(stamp.Bytes().begin(), stamp.Bytes().end());
  EXPECT_TRUE(capture.starts_with(stampBytes + "\xC0"));
  // Read back, it gives exactly what the pass showed.
  Reread back(r.CapturePath());
  EXPECT_EQ(LoadState(back.session.decoder), LoadState(s_.decoder));
  EXPECT_EQ(support::Fingerprint(back.session.decoder), support::Fingerprint(s_.decoder));
}

TEST_F(LiveReceptionTest, AGapEndsThePassAndTheNextFrameStartsANewOne) {
  LiveReception r(s_, {Dir(), 15min});
  int started = 0;
  r.onPassStart = [&] { ++started; };
  fx::KissWriter first;
  for (uint8_t c = 1; c <= 3; ++c) first.Frame(0, Eps(c));
  r.Receive(Bytes(first.Bytes()), At(0s));
  r.Receive(Bytes(first.Bytes()), At(14min));  // within the gap: the same pass
  EXPECT_EQ(s_.decoder.Store().Count(197), 6);
  r.Tick(At(29min));  // 15 minutes exactly: still open
  EXPECT_TRUE(r.InPass());
  r.Tick(At(29min + 1s));  // the gap is over: the capture is complete
  EXPECT_FALSE(r.InPass());
  const std::string firstCapture = r.CapturePath();
  const std::string firstBytes = ReadFile(firstCapture);

  fx::KissWriter second;
  second.Frame(0, fx::TelemetryFrame(9, 46, 240, std::vector<uint8_t>{0x22}));  // short
  second.Frame(0, Eps(10));
  r.Receive(Bytes(second.Bytes()), At(95min));
  r.EndPass();
  EXPECT_EQ(started, 2);
  EXPECT_EQ(r.Counts().passes, 2u);
  EXPECT_EQ(r.CapturePath(), Dir() + "/VORNA3_20240517_111623.kss");
  EXPECT_EQ(ReadFile(firstCapture), firstBytes);  // the first capture is left alone
  // A new load: new histories, numbered from 1, and decoded as a fresh window
  // reads the capture (no bytes of the last pass in the buffer).
  EXPECT_EQ(s_.decoder.Store().Count(197), 2);
  EXPECT_EQ(s_.decoder.Frame(s_.decoder.CurrentLoad().first).number, 1u);
  Reread back(r.CapturePath());
  EXPECT_EQ(LoadState(back.session.decoder), LoadState(s_.decoder));
}

TEST_F(LiveReceptionTest, CapturesNeverOverwriteAndFailuresAreSaid) {
  fx::KissWriter w;
  w.Frame(0, Eps(1));
  QFile existing(QString::fromStdString(Dir() + "/VORNA3_20240517_094123.kss"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("mine");
  existing.close();
  {
    LiveReception r(s_, {Dir(), 15min});
    r.Receive(Bytes(w.Bytes()), At(0s));
    EXPECT_EQ(r.CapturePath(), Dir() + "/VORNA3_20240517_094123_1.kss");
  }
  EXPECT_EQ(ReadFile(Dir() + "/VORNA3_20240517_094123.kss"), "mine");

  // A folder that cannot be made: decoding goes on, and the reason is kept.
  Session other{QLocale::c()};
  LiveReception r(other, {Dir() + "/VORNA3_20240517_094123.kss/sub", 15min});
  r.Receive(Bytes(w.Bytes()), At(0s));
  EXPECT_EQ(other.decoder.FrameTotal(), 1u);
  EXPECT_NE(r.CaptureError().find("could not be created"), std::string::npos) << r.CaptureError();
  EXPECT_EQ(other.InputPath(), "");
}

TEST_F(LiveReceptionTest, ABrokenOffFrameIsDroppedAndCounted) {
  LiveReception r(s_, {Dir(), 15min});
  fx::KissWriter w;
  w.Frame(0, Eps(1));
  std::vector<uint8_t> bytes = w.Bytes();
  bytes.insert(bytes.end(), {0xC0, 0x00, 0x82, 0xA0});  // a frame the end cuts off
  r.Receive(bytes, At(0s));
  r.ConnectionLost();
  fx::KissWriter after;
  after.Frame(0, Eps(2));
  r.Receive({after.Bytes().data() + 1, after.Bytes().size() - 1}, At(5s));  // no opening FEND
  std::vector<uint8_t> again = after.Bytes();
  r.Receive(again, At(6s));
  r.EndPass();
  EXPECT_EQ(r.Counts().droppedPartials, 1u);
  EXPECT_EQ(s_.decoder.FrameTotal(), 2u);  // the piece before the first FEND is not a frame
  Reread back(r.CapturePath());
  EXPECT_EQ(LoadState(back.session.decoder), LoadState(s_.decoder));
}

}  // namespace
}  // namespace vorna3
