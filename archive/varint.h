// Unsigned numbers in as few bytes as they need: seven bits a byte, the
// high bit set on every byte but the last (the blobs of chunks and tiles).
#pragma once

#include <cstdint>
#include <vector>

namespace vorna3 {

inline void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

// False when the bytes end first or the number does not fit 64 bits.
inline bool GetVarint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (p == end) return false;
    const uint8_t c = *p++;
    v |= static_cast<uint64_t>(c & 0x7F) << shift;
    if (!(c & 0x80)) return true;
  }
  return false;
}

}  // namespace vorna3
