// The frame buffer and the field readers that turn bytes at a position into
// numbers.
//
// Positions run from 1 to 512. Position 1 holds the KISS command byte, the
// received frame starts at position 2. The buffer is never cleared: a new
// frame overwrites the positions it covers and every later position keeps the
// byte an earlier frame left there.
//
//   position:  1  2  .. 7       .. 10 11 .. 14      15      16 .. 18..
//   content:   cmd frame counter    03 0A    payload message 12    fields
#pragma once

#include <cstdint>
#include <cstring>

namespace vorna3 {

inline constexpr int kFrameBufferSize = 512;

class FrameBuffer {
 public:
  uint8_t operator[](int position) const { return bytes_[position]; }
  const uint8_t* At(int position) const { return bytes_ + position; }

  // Copies `bytes` to positions first, first+1, ...; bytes that would land
  // past position 512 are not stored.
  void Store(int first, const uint8_t* bytes, size_t count) {
    size_t room = static_cast<size_t>(kFrameBufferSize - first + 1);
    std::memcpy(bytes_ + first, bytes, count < room ? count : room);
  }
  void Set(int position, uint8_t value) { bytes_[position] = value; }
  // For block copies: positions from `position` on, up to 512.
  uint8_t* Block(int position) { return bytes_ + position; }

 private:
  uint8_t bytes_[kFrameBufferSize + 1] = {};  // [0] unused
};

// Field readers, all little-endian, on anything indexed by position (the
// frame buffer, or a frame's own bytes with position 1 at index 1). Each
// width is written out on its own because they run for every decoded field.
template <class Bytes>
int ReadS8(const Bytes& b, int p) {
  return static_cast<int8_t>(b[p]);
}
template <class Bytes>
int32_t ReadU16(const Bytes& b, int p) {
  return b[p] | (b[p + 1] << 8);
}
template <class Bytes>
int16_t ReadS16(const Bytes& b, int p) {
  return static_cast<int16_t>(b[p] | (b[p + 1] << 8));
}
// The whole unsigned range: a field of 2^31 or more is a value like any other.
template <class Bytes>
uint32_t ReadU32(const Bytes& b, int p) {
  return static_cast<uint32_t>(b[p]) | static_cast<uint32_t>(b[p + 1]) << 8 |
         static_cast<uint32_t>(b[p + 2]) << 16 | static_cast<uint32_t>(b[p + 3]) << 24;
}

}  // namespace vorna3
