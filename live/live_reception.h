// Frames received from a KISS server or a TNC, decoded as they come and
// recorded pass by pass as captures that "Open Kissfile" reads back.
//
// Received bytes go through a bounded framer. Every frame is written to the
// pass's capture between FENDs, as the stream escaped it. A data frame that
// no timestamp frame of the stream announced gets one before it, with its
// arrival time in UTC (command 9, "2018-01-19 12:34:56"). The capture's bytes
// frames themselves, stamps included, are what is decoded, in the order they
// are recorded, so that reading the capture later gives exactly what the
// pass showed, stale buffer bytes and all:
//
//   received:  C0 00 <frame a> C0 C0 09 <ms> C0 C0 00 <frame b> C0
//   recorded:  C0 09 "2024-05-17 09:41:23" C0 C0 00 <frame a> C0
//              C0 09 <ms> C0 C0 00 <frame b> C0
//
// A pass ends when no frame came for the pass gap (measured on the arrival
// clock); the next frame starts a new pass: a new capture, and the histories
// reset as for a new load. Nothing here touches a socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "session/session.h"
#include "sources/kiss_framer.h"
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
};

inline constexpr size_t kMaxLiveFrame = 64 * 1024;  // escaped bytes a frame may hold

struct LiveOptions {
  std::string captureDir;  // empty: nothing is recorded
  std::chrono::minutes passGap{15};
  size_t maxFrame = kMaxLiveFrame;
};

// "VORNA3_20240517_094123.kss" for a pass whose first frame came then (UTC).
std::string CaptureName(std::chrono::system_clock::time_point firstFrame);

// "2024-05-17 09:41:23": the reception time a stamped frame gets.
std::string ArrivalText(std::chrono::system_clock::time_point at);

class LiveReception : private KissStream::Observer {
 public:
  // Starts a live load: resets the histories and value fields as "Open
  // Kissfile" does.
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
  // Ends the pass when no frame came for the pass gap.
  void CheckGap(ArrivalTime now);

  bool InPass() const { return inPass_; }
  // The capture being written, or the last one; empty before the first.
  const std::string& CapturePath() const { return capturePath_; }
  // Why the capture could not be written (recording then stops; decoding
  // goes on); empty while all is well.
  const std::string& CaptureError() const { return captureError_; }

  uint64_t Frames() const { return frames_; }  // data frames received (no timestamp frames)
  uint64_t TelemetryFrames() const { return telemetryFrames_; }  // of them, telemetry
  uint64_t Passes() const { return passes_; }
  const KissFramer& Framer() const { return framer_; }  // skipped bytes, dropped frames

  // Called after a pass has started (histories reset, channel 197 selected).
  std::function<void()> onPassStart;

 private:
  // Every frame, in the buffer just before it is decoded: counted, stamped
  // if need be, and recorded.
  void BeforeDecode(std::span<const uint8_t> raw, size_t length) override;
  bool GapOver(const ArrivalTime& at) const;
  void StartPass(const ArrivalTime& at);
  void OpenCapture(std::chrono::system_clock::time_point at);
  // The capture's bytes: what the stream sent for a frame, or new bytes.
  void RecordFrame(std::span<const uint8_t> raw);
  void Record(std::span<const uint8_t> bytes);
  void Flush();
  void EndRun();
  void Append(uint8_t byte) { pending_.push_back(byte); }

  Session& s_;
  LiveOptions options_;
  KissFramer framer_;
  std::unique_ptr<KissStream> stream_;
  std::vector<uint8_t> pending_;  // recorded bytes not yet written
  // The piece being received, and a run of its frames recorded as they are.
  std::span<const uint8_t> piece_;
  ArrivalTime at_;
  const uint8_t* runBegin_ = nullptr;
  const uint8_t* runEnd_ = nullptr;
  std::vector<uint8_t> stamp_;  // the timestamp frame of this piece's arrival time
  bool inPass_ = false;
  bool stampedSinceData_ = false;  // a timestamp frame came after the last data frame
  std::chrono::steady_clock::time_point lastFrame_{};
  int captureFd_ = -1;
  std::string capturePath_;
  std::string captureError_;
  uint64_t frames_ = 0;
  uint64_t telemetryFrames_ = 0;
  uint64_t passes_ = 0;
};

}  // namespace vorna3
