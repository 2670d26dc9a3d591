/*
 * Turns each frame a reader takes into a batched archive frame. A timestamp frame only sets the
 * reception time for the data frames after it, and a server log line carries its own time. Each
 * data frame gets the known time or the run's estimate, plus the decoder's field values when it is
 * telemetry. The first `skip` data frames are only counted, and onFull lets the owner commit the
 * batch once it reaches either limit.
 */
#include "archive/archive_tap.h"

#include "archive/archive_time.h"

namespace vorna3 {

namespace {

std::optional<UtcMillis> TextTime(const Decoder& d) {
  const TimeText text = d.State().Rx.Text();
  return ParseReceptionText(text.View());
}

}  // namespace

void ArchiveTap::Taken(const TakenFrame& f) {
  if (f.command < 0) {
    // A server log line: its own time, "YYYY-MM-DD hh:mm:ss" + space + hex.
    bytes_ += 21 + 2 * f.bytes.size();
    const std::optional<UtcMillis> t = TextTime(d_);
    known_ = t.has_value();
    time_ = t.value_or(0);
  } else {
    // The command byte and two frame delimiters; escaped bytes are not counted, so this is an
    // estimate.
    bytes_ += f.bytes.size() + 3;
  }
  if (f.timestamp) {
    if (f.bytes.size() == 8) {
      uint64_t ms = 0;
      for (const uint8_t b : f.bytes) ms = ms << 8 | b;
      // Eight bytes are read as big-endian milliseconds; a value past kLatestTime is not believed,
      // so the frames after it get the estimate.
      known_ = ms <= static_cast<uint64_t>(kLatestTime);
      time_ = static_cast<UtcMillis>(ms);
    } else {
      const std::optional<UtcMillis> t = TextTime(d_);
      known_ = t.has_value();
      time_ = t.value_or(0);
    }
    return;
  }
  ++taken_;
  NewFrame n;
  n.time = known_ ? time_ : estimatedTime_;
  n.estimatedTime = !known_;
  n.command = f.command;
  n.bytes = f.bytes;
  n.telemetry = f.telemetry;
  int32_t raws[kMaxFields];
  if (f.telemetry) {
    // The frame just taken is the decoder's newest, so its payload, message and fields are read at
    // FrameTotal() - 1.
    const size_t last = d_.FrameTotal() - 1;
    const FrameView v = d_.Frame(last);
    n.payload = v.payload;
    n.message = v.message;
    const FrameFields fields = d_.Fields(last);
    size_t count = 0;
    for (const FieldValue& fv : fields) raws[count++] = fv.raw;
    n.raws = {raws, count};
  }
  // taken_ counts from 1: with skip 3, data frames 1 to 3 are counted as archived and frame 4 is
  // the first batched.
  if (taken_ <= skip_) {
    ++skipped_.frames;
    ++skipped_.archived;
    if (n.telemetry) ++skipped_.telemetryFrames;
    if (n.estimatedTime) ++skipped_.estimated;
    return;
  }
  if (stopped_) return;
  batch_.Add(n);
  if ((batch_.size() >= kBatchFrames || batch_.MemoryBytes() >= kBatchBytes) && onFull) onFull();
}

}  // namespace vorna3
