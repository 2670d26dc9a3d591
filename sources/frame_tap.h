// Every frame a reader takes, as it took it, for a listener that keeps
// frames of its own (the archive). Readers call it only when one is set.
#pragma once

#include <cstdint>
#include <span>

namespace vorna3 {

struct TakenFrame {
  // The frame's unescaped bytes from buffer position 2 on: the received frame
  // without the KISS command byte (a server log line's bytes as they are).
  std::span<const uint8_t> bytes;
  int command = -1;        // the KISS command byte; -1 for a server log line
  bool timestamp = false;  // a timestamp frame: it set the reception time
  bool telemetry = false;  // decoded: the decoder's newest recorded frame
};

class FrameTap {
 public:
  virtual ~FrameTap() = default;
  // After the decoder has taken the frame (the reception time and, for a
  // telemetry frame, its record are the decoder's current ones).
  virtual void Taken(const TakenFrame& frame) = 0;
};

}  // namespace vorna3
