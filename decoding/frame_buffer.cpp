/*
 * Builds a number from slots[first..last], lowest byte first, as a double; with isUnsigned false
 * only the last byte carries the sign.
 */
#include "decoding/frame_buffer.h"

namespace vorna3 {

Assembled AssembleLE(std::span<const uint8_t> slots, int first, int last, bool isUnsigned) {
  const int highest = static_cast<int>(slots.size()) - 1;
  if (last <= 0) last = highest;
  if (last < first || first < 0) return {-1, true};
  if (last > highest) return {0, false};  // a slot that does not exist
  double result = slots[first];
  double weight = 1;
  for (int i = first + 1; i <= last; ++i) {
    weight *= 256;
    // Example: bytes 34h, FFh read signed give 52 + (255 - 256) * 256 = -204.
    if (i < last || isUnsigned || slots[i] < 128)
      result += slots[i] * weight;
    else
      result += (slots[i] - 256) * weight;
  }
  return {result, false};
}

}  // namespace vorna3
