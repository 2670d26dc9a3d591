// Frames of one source on their way into the archive, in the order the
// source holds them. Every archive implementation takes them in this form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/archive.h"

namespace vorna3 {

// A frame as a reader took it.
struct NewFrame {
  UtcMillis time = 0;
  bool estimatedTime = false;
  int command = -1;                // the KISS command byte; -1 for a server log line
  std::span<const uint8_t> bytes;  // unescaped, without the command byte
  // A telemetry frame: its payload and message ids and the raw values of its
  // fields in table order, as the decoder read them.
  bool telemetry = false;
  uint8_t payload = 0;
  uint8_t message = 0;
  std::span<const int32_t> raws;
};

class FrameBatch {
 public:
  // A frame in the batch. `raws` and the ids are those the decoder read;
  // `keptValues` says that the frame's own bytes do not give them (a frame
  // shorter than its fields reads what an earlier frame left in the buffer),
  // so the archive keeps them beside the bytes.
  struct Frame {
    UtcMillis time;
    bool estimatedTime;
    int command;
    bool telemetry;
    bool keptValues;
    uint8_t payload, message;
    std::span<const uint8_t> bytes;
    std::span<const int32_t> raws;
  };

  void Add(const NewFrame& frame);
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Frame operator[](size_t i) const;
  // Bytes held: the owner flushes the batch before it grows too large.
  size_t MemoryBytes() const {
    return bytes_.size() + raws_.size() * sizeof(int32_t) + entries_.size() * sizeof(Entry);
  }
  void clear();

 private:
  struct Entry {
    UtcMillis time;
    uint32_t bytesAt;
    uint32_t length;
    uint32_t rawsAt;
    int16_t command;
    uint8_t rawCount;
    uint8_t payload, message;
    bool estimatedTime, telemetry, keptValues;
  };
  std::vector<Entry> entries_;
  std::vector<uint8_t> bytes_;
  std::vector<int32_t> raws_;
};

// Whether a telemetry frame's own bytes give its payload and message ids and
// the raw values `raws` of the message's fields (the bytes start at buffer
// position 2).
bool BytesGiveValues(std::span<const uint8_t> bytes, uint8_t payload, uint8_t message,
                     std::span<const int32_t> raws);

}  // namespace vorna3
