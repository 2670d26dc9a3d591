/*
 * Packs a source's frames into flat arrays: each entry holds offsets into bytes_ and raws_ along
 * with the frame's flags, and operator[] rebuilds spans from them. Add uses BytesGiveValues to
 * decide, per telemetry frame, whether the archive must keep the raws beside the bytes.
 */
#include "archive/frame_batch.h"

#include <algorithm>

#include "archive/telemetry_values.h"

namespace vorna3 {

bool BytesGiveValues(std::span<const uint8_t> bytes, uint8_t payload, uint8_t message,
                     std::span<const int32_t> raws) {
  uint8_t p = 0, m = 0;
  // Ids read from the bytes that differ from the decoder's mean the values did not come from this
  // frame.
  if (!ReadMessageIds(bytes, p, m) || p != payload || m != message) return false;
  const MessageDef* def = MessageOfKey(MessageKey(payload, message));
  // With no table message, the bytes give the values only if the decoder read none.
  if (!def) return raws.empty();
  if (def->fields.size() != raws.size()) return false;
  int32_t own[kMaxFields];
  return ReadRaws(bytes, *def, own) && std::equal(raws.begin(), raws.end(), own);
}

void FrameBatch::Add(const NewFrame& f) {
  Entry e{};
  e.time = f.time;
  e.bytesAt = static_cast<uint32_t>(bytes_.size());
  e.length = static_cast<uint32_t>(f.bytes.size());
  e.rawsAt = static_cast<uint32_t>(raws_.size());
  e.command = static_cast<int16_t>(f.command);
  e.estimatedTime = f.estimatedTime;
  e.telemetry = f.telemetry;
  if (f.telemetry) {
    e.payload = f.payload;
    e.message = f.message;
    e.rawCount = static_cast<uint8_t>(f.raws.size());
    // Kept when reading the bytes again would not reproduce the decoder's ids and raws, as for a
    // short frame that read what was left in the buffer.
    e.keptValues = !BytesGiveValues(f.bytes, f.payload, f.message, f.raws);
    raws_.insert(raws_.end(), f.raws.begin(), f.raws.end());
  }
  bytes_.insert(bytes_.end(), f.bytes.begin(), f.bytes.end());
  entries_.push_back(e);
}

FrameBatch::Frame FrameBatch::operator[](size_t i) const {
  const Entry& e = entries_[i];
  // The spans point into the batch's vectors, so a later Add or clear can leave them dangling.
  return {e.time,
          e.estimatedTime,
          e.command,
          e.telemetry,
          e.keptValues,
          e.payload,
          e.message,
          {bytes_.data() + e.bytesAt, e.length},
          {raws_.data() + e.rawsAt, e.rawCount}};
}

void FrameBatch::clear() {
  entries_.clear();
  bytes_.clear();
  raws_.clear();
}

}  // namespace vorna3
