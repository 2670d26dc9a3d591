// The KISS framing bytes, the rule for undoing an escape and the search for
// framing bytes, shared by the framer, the KISS reader and the hex dump
// (which re-reads frames from the kept bytes).
#pragma once

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorna3 {

inline constexpr uint8_t kFend = 0xC0, kFesc = 0xDB, kTfend = 0xDC, kTfesc = 0xDD;

// The KISS command byte of a timestamp frame: eight bytes of milliseconds
// since 1970 (big-endian), or the reception time as text.
inline constexpr uint8_t kTimestampCommand = 9;

// Takes one byte of a frame at p (p < end), undoing an escape: DB DC -> C0,
// DB DD -> DB; DB followed by anything else (or nothing) stays DB and the
// next byte is read as usual.
inline uint8_t TakeKissByte(const uint8_t*& p, const uint8_t* end) {
  const uint8_t c = *p++;
  if (c != kFesc || p == end || (*p != kTfend && *p != kTfesc)) return c;
  return *p++ == kTfend ? kFend : kFesc;
}

// The first byte in [p, end) that is `a` or `b`, or `end`. Sixteen bytes
// are looked at a time, never past `end`; frames are short, and inlined this
// is cheaper than a call to memchr per frame.
inline const uint8_t* FindEither(const uint8_t* p, const uint8_t* end, uint8_t a, uint8_t b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(static_cast<char>(a));
  const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
  const auto hitsAt = [&](const uint8_t* q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
  };
  if (end - p >= 16) {
    for (; end - p >= 16; p += 16)
      if (const unsigned hits = hitsAt(p)) return p + __builtin_ctz(hits);
    if (p == end) return end;
    // The rest as the last sixteen bytes of the range, those before p left
    // out: no byte-by-byte tail.
    const uint8_t* last = end - 16;
    const unsigned hits = hitsAt(last) & ~((1u << (p - last)) - 1);
    return hits ? last + __builtin_ctz(hits) : end;
  }
#endif
  while (p < end && *p != a && *p != b) ++p;
  return p;
}

// The first FEND in [p, end), or `end`.
inline const uint8_t* FindFend(const uint8_t* p, const uint8_t* end) {
  return FindEither(p, end, kFend, kFend);
}

// The first FEND or FESC in [p, end), or `end`.
inline const uint8_t* FindFendOrFesc(const uint8_t* p, const uint8_t* end) {
  return FindEither(p, end, kFend, kFesc);
}

}  // namespace vorna3
