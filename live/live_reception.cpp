/*
 * Drives one KISS stream reader from arriving pieces and answers its callbacks (FreshLoad, Record
 * and Taken), which it receives as listener and tap. Receive decides from the arrival clock
 * whether a pass is fresh, Tick and EndPass end a pass, and each pass gets its own capture.
 */
#include "live/live_reception.h"

namespace vorna3 {

LiveReception::LiveReception(Session& session, LiveOptions options)
    : s_(session), options_(std::move(options)), stream_(session.decoder, options_.maxFrame) {
  s_.StartFreshLoad();
  stream_.SetListener(this);
}

LiveReception::~LiveReception() {
  EndPass();
}

void LiveReception::Receive(std::span<const uint8_t> bytes, ArrivalTime at) {
  // Kept so that callbacks made during FeedArrived use this piece's arrival time.
  at_ = at;
  const bool fresh = !inPass_ || at.steady - lastFrame_ > options_.passGap;
  const size_t before = s_.decoder.FrameTotal();
  // lastFrame_ moves only when FeedArrived reports frames, so pieces that yield none do not hold a
  // pass open.
  if (stream_.FeedArrived(bytes, {at.UnixMillis(), fresh}) > 0) lastFrame_ = at.steady;
  telemetryFrames_ += s_.decoder.FrameTotal() - before;
  if (at.steady - lastWrite_ >= std::chrono::seconds(1)) {
    capture_.Write();
    lastWrite_ = at.steady;
  }
  // Told only after the whole piece is fed, so the listener sees the new load with this piece's
  // frames in it.
  if (passStarted_) {
    passStarted_ = false;
    if (onPassStart) onPassStart();
  }
}

void LiveReception::FreshLoad() {
  // The previous capture is closed before the session starts the new load.
  EndPass();  // the last pass's capture is complete
  s_.StartFreshLoad(Session::Fresh::Reader);
  inPass_ = true;
  ++passes_;
  if (!options_.captureDir.empty()) capture_.Open(options_.captureDir, at_.UnixMillis());
  s_.SetInputPath(capture_.IsOpen() ? capture_.Path() : std::string());
  s_.SelectChannel(kLoadSelectsChannel);
  passStarted_ = true;
}

void LiveReception::Record(std::span<const uint8_t> bytes) {
  capture_.Append(bytes);
}

void LiveReception::Taken(const TakenFrame& frame) {
  if (frame.timestamp) return;
  // A time the stream stamped wins over the arrival of the piece.
  const std::optional<uint64_t> stamped = s_.decoder.State().Rx.UnixMillis();
  onFrame_({frame, stamped.value_or(at_.UnixMillis())});
}

void LiveReception::ConnectionLost() {
  stream_.Drop();
}

void LiveReception::EndPass() {
  if (!inPass_) return;
  capture_.Close();
  inPass_ = false;
}

void LiveReception::Tick(ArrivalTime now) {
  // The pass gap passed with no frame: EndPass closes the capture, which also writes what waits.
  if (inPass_ && now.steady - lastFrame_ > options_.passGap) {
    EndPass();
    return;
  }
  capture_.Write();
  lastWrite_ = now.steady;
}

LiveCounts LiveReception::Counts() const {
  const auto& f = stream_.Framer();  // what the stream reader skipped and dropped
  return {stream_.DataFrames(), telemetryFrames_,   passes_,
          f.SkippedBytes(),     f.OversizeFrames(), f.DroppedPartials()};
}

}  // namespace vorna3
