#include "sources/kiss_reader.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoding/kiss_bytes.h"
#include "sources/file_bytes.h"

namespace vorna3 {

namespace {

constexpr uint8_t kTimestampCommand = 9;
constexpr size_t kUnixMillisFrameLength = 9;  // command byte + 8 bytes

// Takes the frame that starts at `p` out of the stream: finds the FEND that
// ends it (or `end`) and stores the frame, escapes undone, in the buffer from
// position 1; bytes past position 512 are counted but not stored. Returns
// the frame's end and sets its unescaped length, and `escaped` when it held
// an escape. Sixteen bytes are looked at and copied at a time; a block with
// an escape is copied up to it and the escape is undone by hand. Block
// stores may reach into the buffer's spill area past position 512.
const uint8_t* TakeFrame(FrameBuffer& buffer, const uint8_t* p, const uint8_t* end, size_t& length,
                         bool& escaped) {
  uint8_t* const dst = buffer.Block(1);
  size_t n = 0;
  const auto put = [&](uint8_t c) {
    if (n < static_cast<size_t>(kFrameBufferSize)) dst[n] = c;
    ++n;
  };
  const auto unescape = [&] {  // p is at a FESC
    escaped = true;
    put(TakeKissByte(p, end));
  };
#if defined(__SSE2__)
  const __m128i fend = _mm_set1_epi8(static_cast<char>(kFend));
  const __m128i fesc = _mm_set1_epi8(static_cast<char>(kFesc));
  const __m128i iota = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // Stores the first k bytes of v at the copy position, keeping the rest.
  const auto storeFirst = [&](__m128i v, unsigned k) {
    if (n >= static_cast<size_t>(kFrameBufferSize)) return;
    auto* at = reinterpret_cast<__m128i*>(dst + n);
    if (k == 16) return _mm_storeu_si128(at, v);
    const __m128i keep = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(k)), iota);
    const __m128i old = _mm_loadu_si128(at);
    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, old)));
  };
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned atEnd = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, fend)));
    const unsigned atEsc = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, fesc)));
    const unsigned stop = atEnd ? static_cast<unsigned>(__builtin_ctz(atEnd)) : 16;
    const unsigned escBefore = atEsc & ((1u << stop) - 1);
    if (escBefore) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(escBefore));
      storeFirst(v, k);
      n += k;
      p += k;
      unescape();
      continue;
    }
    storeFirst(v, stop);
    n += stop;
    if (atEnd) {
      length = n;
      return p + stop;
    }
    p += 16;
  }
#endif
  while (p < end && *p != kFend) {
    if (*p == kFesc)
      unescape();
    else
      put(*p++);
  }
  length = n;
  return p;
}

// Occurrences of `value` in [p, end). Counted in runs of 255 bytes with a
// byte-wide sum, which vectorises well; std::count widens every lane to 64
// bits.
size_t CountByte(const uint8_t* p, const uint8_t* end, uint8_t value) {
  size_t total = 0;
  while (p < end) {
    const size_t n = std::min(static_cast<size_t>(end - p), size_t{255});
    uint8_t run = 0;
    for (size_t i = 0; i < n; ++i) run += p[i] == value;
    total += run;
    p += n;
  }
  return total;
}

// Room for `extra` more elements; never less than doubling, so that many
// small files still grow the vector geometrically.
template <class V>
void ReserveMore(V& v, size_t extra) {
  const size_t want = v.size() + extra;
  if (want > v.capacity()) v.reserve(std::max(want, 2 * v.capacity()));
}

// Called at the first telemetry frame of a file: a capture that holds one
// usually holds many, and growing the per-frame vectors step by step copies
// them over and over. A frame takes two FENDs in the usual layout, so half
// the FEND count estimates the frames still to come.
// A wrong estimate costs memory or one more growth step, never a result.
void ReserveForTelemetry(Decoder& d, const uint8_t* from, const uint8_t* end) {
  constexpr size_t kValuesPerFrame = 9;  // the most fields a message has
  const size_t frames = CountByte(from, end, kFend) / 2 + 1;
  ReserveMore(d.frames, frames);
  ReserveMore(d.typeList, frames);
  ReserveMore(d.rowRaw, frames * kValuesPerFrame);
  d.times.Reserve(frames);
}

}  // namespace

bool ReadKissBytes(Decoder& d, ByteBuffer& bytes, size_t size) {
  const uint8_t* const base = bytes.get();
  const uint8_t* const end = base + size;
  const uint32_t source = static_cast<uint32_t>(d.rawSources.size());
  const size_t hexBefore = d.hexLines;
  bool reserved = false;

  const uint8_t* fend = static_cast<const uint8_t*>(std::memchr(base, kFend, size));
  while (fend) {
    const uint8_t* start = fend + 1;
    bool escaped = false;
    size_t length = 0;
    const uint8_t* stop = TakeFrame(d.buffer, start, end, length, escaped);
    fend = stop < end ? stop : nullptr;  // none: the frame ends with the file
    if (stop == start) continue;         // two FENDs in a row

    FrameBuffer& b = d.buffer;
    if (b[1] == kTimestampCommand) {
      if (length == kUnixMillisFrameLength) {
        // Read from the file's bytes when they are the frame's: reading the
        // buffer just written would stall on the stores.
        const uint8_t* ms8 = escaped ? b.At(2) : start + 1;
        uint64_t ms = 0;
        for (int i = 0; i < 8; ++i) ms = ms << 8 | ms8[i];
        d.state.Rx.SetUnixMillis(ms);
      } else {
        char text[TimeTable::kMaxLength];
        for (int p = 2; p <= 20; ++p) text[p - 2] = static_cast<char>(b[p]);
        d.state.Rx.SetText({text, sizeof text});
      }
      continue;
    }
    const bool telemetry = AcceptFrame(d, RawFrameRef{source, static_cast<uint64_t>(start - base)});
    if (telemetry && !reserved) {
      reserved = true;
      ReserveForTelemetry(d, stop, end);
    }
  }

  if (d.hexLines == hexBefore) return false;
  d.rawSources.push_back({std::move(bytes), size});
  return true;
}

bool ReadKissFile(Decoder& d, const std::string& path, std::string& error) {
  FileBytes file;
  if (!ReadFileBytes(path, file, error)) return false;
  ReadKissBytes(d, file.data, file.size);
  return true;
}

}  // namespace vorna3
