// The archive's frames on disk: a chunk holds the frames one run added within
// one slot of 65.536 s, in the order they were received, packed in a blob.
// Per frame:
//
//   u16 time in the slot (ms, little-endian) | u8 flags | [u8 command]
//   | varint length | bytes | [u8 payload, u8 message, u8 n, n zigzag varints]
//
// flags: 1 estimated time, 2 telemetry, 4 values kept (the bracketed tail:
// the frame's own bytes do not give them), 8 server log line (no command
// byte). A frame's bytes are its unescaped bytes without the command byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/frame_batch.h"
#include "decoding/payload_tables.h"

namespace vorna3 {

inline constexpr int kSlotBits = 16;
inline constexpr UtcMillis SlotOf(UtcMillis t) {
  return t >> kSlotBits;
}
inline constexpr UtcMillis SlotStart(UtcMillis slot) {
  return slot << kSlotBits;
}

// Appends frame `f` (in slot `slot`) to a chunk's blob.
void EncodeFrame(std::vector<uint8_t>& blob, UtcMillis slot, const FrameBatch::Frame& f);

// A frame read back from a chunk.
struct ChunkFrame {
  UtcMillis time = 0;
  bool estimatedTime = false;
  bool telemetry = false;
  bool keptValues = false;
  int command = -1;
  std::span<const uint8_t> bytes;
  // A telemetry frame with decoded fields: its message and raw values (kept,
  // or read from the bytes).
  const MessageDef* message = nullptr;
  uint8_t payload = 0, messageId = 0;
  uint8_t rawCount = 0;
  int32_t raws[kMaxFields] = {};
};

// Reads the frames of a chunk blob one by one.
class ChunkReader {
 public:
  ChunkReader(std::span<const uint8_t> blob, UtcMillis slot)
      : p_(blob.data()), end_(p_ + blob.size()), slot_(slot) {}
  // The next frame; false at the end, or when the blob is damaged (then
  // Damaged() is true).
  bool Next(ChunkFrame& f);
  bool Damaged() const { return damaged_; }

 private:
  bool Fail() {
    damaged_ = true;
    return false;
  }
  const uint8_t* p_;
  const uint8_t* end_;
  UtcMillis slot_;
  bool damaged_ = false;
};

}  // namespace vorna3
