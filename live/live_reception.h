// The pass clock of live reception: received pieces go to the one KISS
// stream reader, which stamps and records them (see sources/kiss_reader.h);
// this decides where passes begin and end and keeps each pass's capture.
//
// A pass ends when no frame came for the pass gap (measured on the arrival
// clock); the next frame starts a new pass: a new capture, and a fresh load
// decoded as the capture will read in a new window. Nothing here touches a
// socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "live/capture_writer.h"
#include "session/session.h"
#include "settings/settings.h"
#include "sources/kiss_reader.h"

namespace vorna3 {

// When bytes arrived: the wall clock in UTC for reception times and capture
// names, the steady clock for the pass gap.
struct ArrivalTime {
  std::chrono::system_clock::time_point utc;
  std::chrono::steady_clock::time_point steady;
  static ArrivalTime Now() {
    return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
  }
  uint64_t UnixMillis() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(utc.time_since_epoch()).count());
  }
};

inline constexpr size_t kMaxLiveFrame = 64 * 1024;  // escaped bytes a frame may hold

struct LiveOptions {
  std::string captureDir;  // empty: nothing is recorded
  std::chrono::minutes passGap{kDefaultPassGapMinutes};
  size_t maxFrame = kMaxLiveFrame;
};

// What a reception has taken in since it started.
struct LiveCounts {
  uint64_t frames = 0;           // data frames (timestamp frames are not counted)
  uint64_t telemetryFrames = 0;  // of them, telemetry
  uint64_t passes = 0;
  uint64_t skippedBytes = 0;     // outside frames: before the first FEND, of frames too long
  uint64_t oversizeFrames = 0;   // longer than a frame may be
  uint64_t droppedPartials = 0;  // cut off by the end of a connection
};

class LiveReception : private StreamListener, private FrameTap {
 public:
  // A live load starts: the histories and value fields are emptied as by
  // "Open Kissfile".
  LiveReception(Session& session, LiveOptions options);
  ~LiveReception() override;  // ends the pass
  LiveReception(const LiveReception&) = delete;
  LiveReception& operator=(const LiveReception&) = delete;

  // Bytes as they arrive, in pieces of any size.
  void Receive(std::span<const uint8_t> bytes, ArrivalTime at);
  // The connection broke off: a frame in progress is dropped and counted.
  // The pass goes on if the connection comes back within the gap.
  void ConnectionLost();
  // Ends the pass now: its capture is complete and closed.
  void EndPass();
  // Called about once a second: ends the pass when no frame came for the
  // pass gap, and writes out the capture's waiting bytes.
  void Tick(ArrivalTime now);

  bool InPass() const { return inPass_; }
  // The capture being written, or the last one; empty before the first.
  const std::string& CapturePath() const { return capture_.Path(); }
  // Why the capture could not be written (recording then stops; decoding
  // goes on); empty while all is well.
  const std::string& CaptureError() const { return capture_.Error(); }
  LiveCounts Counts() const;
  // The bytes of a frame begun and not yet ended (at most maxFrame).
  size_t HeldFrameBytes() const { return stream_.Framer().PartialSize(); }

  // Called after a pass has started (a fresh load, channel 197 selected).
  std::function<void()> onPassStart;

  // A live frame as it was taken (after the decoder took it), with its
  // reception time: the stream's timestamp, or the arrival of its piece.
  struct Frame {
    const TakenFrame& frame;
    uint64_t receivedMs;
  };
  // Tells `onFrame` of every frame received, timestamp frames left out.
  void SetFrameListener(std::function<void(const Frame&)> onFrame) {
    onFrame_ = std::move(onFrame);
    stream_.SetTap(onFrame_ ? this : nullptr);
  }

 private:
  void FreshLoad() override;
  void Record(std::span<const uint8_t> bytes) override;
  void Taken(const TakenFrame& frame) override;

  Session& s_;
  LiveOptions options_;
  KissStream stream_;
  CaptureWriter capture_;
  ArrivalTime at_;  // of the piece being received
  std::chrono::steady_clock::time_point lastFrame_{};
  std::chrono::steady_clock::time_point lastWrite_{};
  std::function<void(const Frame&)> onFrame_;
  bool inPass_ = false;
  bool passStarted_ = false;  // during Receive: tell onPassStart afterwards
  uint64_t telemetryFrames_ = 0;
  uint64_t passes_ = 0;
};

}  // namespace vorna3
