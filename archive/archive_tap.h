// The frames a reader takes, made into archive frames: the reception time
// each has (from the timestamp frames, or the server log line) or the
// estimate, and the values the decoder gave a telemetry frame.
#pragma once

#include <cstdint>
#include <functional>

#include "archive/archive.h"
#include "archive/frame_batch.h"
#include "decoding/decoder.h"
#include "sources/frame_tap.h"

namespace vorna3 {

class ArchiveTap : public FrameTap {
 public:
  // `skip`: the source's first data frames are archived already: they are
  // read (the decoder needs them) but not batched, only counted.
  ArchiveTap(const Decoder& decoder, UtcMillis estimatedTime, uint64_t skip)
      : d_(decoder), estimatedTime_(estimatedTime), skip_(skip) {}

  void Taken(const TakenFrame& frame) override;

  // The frames taken and not yet handed on. `onFull` is called when it
  // holds enough for a transaction.
  FrameBatch& Batch() { return batch_; }
  std::function<void()> onFull;
  // Frames taken from now on are dropped (a failed or cancelled import).
  void Stop() { stopped_ = true; }
  bool Stopped() const { return stopped_; }

  // Data frames taken so far, in the source's order (skipped ones too).
  uint64_t FramesTaken() const { return taken_; }
  // The counts of the frames skipped.
  const AddCounts& Skipped() const { return skipped_; }
  // About how many bytes of the file the frames taken so far came from.
  uint64_t BytesTaken() const { return bytes_; }

  static constexpr size_t kBatchFrames = 65536;
  static constexpr size_t kBatchBytes = 16 << 20;

 private:
  const Decoder& d_;
  UtcMillis estimatedTime_;
  uint64_t skip_;
  bool known_ = false;  // a reception time is known (from a timestamp frame)
  UtcMillis time_ = 0;
  FrameBatch batch_;
  AddCounts skipped_;
  uint64_t taken_ = 0;
  uint64_t bytes_ = 0;
  bool stopped_ = false;
};

}  // namespace vorna3
