// The KISS framing bytes and the rule for undoing an escape, shared by the
// KISS reader and the hex dump (which re-reads frames from the file's bytes).
#pragma once

#include <cstdint>

namespace vorna3 {

inline constexpr uint8_t kFend = 0xC0, kFesc = 0xDB, kTfend = 0xDC, kTfesc = 0xDD;

// Takes one byte of a frame at p (p < end), undoing an escape: DB DC -> C0,
// DB DD -> DB; DB followed by anything else (or nothing) stays DB and the
// next byte is read as usual.
inline uint8_t TakeKissByte(const uint8_t*& p, const uint8_t* end) {
  const uint8_t c = *p++;
  if (c != kFesc || p == end || (*p != kTfend && *p != kTfesc)) return c;
  return *p++ == kTfend ? kFend : kFesc;
}

}  // namespace vorna3
