/*
 * Writes and reads the records of a chunk blob. EncodeFrame appends a frame as its millisecond
 * offset in the slot, a flag byte, the command byte unless it is a server log line, the
 * length-prefixed bytes and, when values are kept, the payload, message and zigzag raws.
 * ChunkReader::Next walks the same layout, rebuilding each telemetry frame's values from the kept
 * tail or by reading its bytes again, and calls Fail on any record that breaks the layout.
 */
#include "archive/chunk_codec.h"

#include "archive/telemetry_values.h"
#include "archive/varint.h"

namespace vorna3 {

namespace {

// Any bit outside kKnownFlags marks a record as damaged when it is read.
enum Flag : uint8_t {
  kEstimated = 1,
  kTelemetry = 2,
  kKeptValues = 4,
  kServerLog = 8,
  kKnownFlags = 15,
};

}  // namespace

void EncodeFrame(std::vector<uint8_t>& blob, UtcMillis slot, const FrameBatch::Frame& f) {
  // The offset fits 16 bits only when f.time lies in `slot`: time 65540 in slot 1 (start 65536)
  // gives offset 4.
  const auto offset = static_cast<uint32_t>(f.time - SlotStart(slot));
  blob.push_back(static_cast<uint8_t>(offset));
  blob.push_back(static_cast<uint8_t>(offset >> 8));
  uint8_t flags = 0;
  if (f.estimatedTime) flags |= kEstimated;
  if (f.telemetry) flags |= kTelemetry;
  if (f.telemetry && f.keptValues) flags |= kKeptValues;
  if (f.command < 0) flags |= kServerLog;
  blob.push_back(flags);
  if (f.command >= 0) blob.push_back(static_cast<uint8_t>(f.command));
  PutVarint(blob, f.bytes.size());
  blob.insert(blob.end(), f.bytes.begin(), f.bytes.end());
  if (flags & kKeptValues) {
    blob.push_back(f.payload);
    blob.push_back(f.message);
    blob.push_back(static_cast<uint8_t>(f.raws.size()));
    for (const int32_t r : f.raws) {
      const auto u = static_cast<uint32_t>(r);
      // Zigzag: 0, -1, 1, -2 become 0, 1, 2, 3, so small values of either sign take one varint
      // byte.
      PutVarint(blob, (u << 1) ^ static_cast<uint32_t>(r >> 31));
    }
  }
}

bool ChunkReader::Next(ChunkFrame& f) {
  if (p_ == end_) return false;
  if (end_ - p_ < 3) return Fail();
  const uint32_t offset = p_[0] | uint32_t{p_[1]} << 8;
  const uint8_t flags = p_[2];
  p_ += 3;
  if (flags & ~kKnownFlags) return Fail();
  f.time = SlotStart(slot_) + offset;
  f.estimatedTime = flags & kEstimated;
  f.telemetry = flags & kTelemetry;
  f.keptValues = flags & kKeptValues;
  if (f.keptValues && !f.telemetry) return Fail();
  f.command = -1;
  if (!(flags & kServerLog)) {
    if (p_ == end_) return Fail();
    f.command = *p_++;
  }
  uint64_t length = 0;
  if (!GetVarint(p_, end_, length) || length > static_cast<uint64_t>(end_ - p_)) return Fail();
  f.bytes = {p_, static_cast<size_t>(length)};
  p_ += length;
  f.message = nullptr;
  f.rawCount = 0;
  if (!f.telemetry) return true;
  if (f.keptValues) {
    if (end_ - p_ < 3) return Fail();
    f.payload = p_[0];
    f.messageId = p_[1];
    const uint8_t n = p_[2];
    p_ += 3;
    if (n > kMaxFields) return Fail();
    for (uint8_t i = 0; i < n; ++i) {
      uint64_t z = 0;
      if (!GetVarint(p_, end_, z) || z > 0xFFFFFFFFu) return Fail();
      const auto u = static_cast<uint32_t>(z);
      // Undoes the zigzag: 3 gives 1 ^ 0xFFFFFFFF, that is -2.
      f.raws[i] = static_cast<int32_t>((u >> 1) ^ (0u - (u & 1)));
    }
    f.rawCount = n;
    f.message = MessageOfKey(MessageKey(f.payload, f.messageId));
    // The kept values must match the field count of the table's message; a message not in the
    // tables must keep none.
    if (f.message ? f.message->fields.size() != n : n != 0) return Fail();
    return true;
  }
  if (!ReadMessageIds(f.bytes, f.payload, f.messageId)) return Fail();
  f.message = MessageOfKey(MessageKey(f.payload, f.messageId));
  // A message not in the tables leaves a telemetry frame without values, not damage.
  if (f.message) {
    if (!ReadRaws(f.bytes, *f.message, f.raws)) return Fail();
    f.rawCount = static_cast<uint8_t>(f.message->fields.size());
  }
  return true;
}

}  // namespace vorna3
