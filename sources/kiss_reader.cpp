#include "sources/kiss_reader.h"

#include <algorithm>
#include <cstring>

#include "sources/file_bytes.h"

namespace vorna3 {

namespace {

constexpr uint8_t kFend = 0xC0, kFesc = 0xDB, kTfend = 0xDC, kTfesc = 0xDD;
constexpr uint8_t kTimestampCommand = 9;
constexpr size_t kUnixMillisFrameLength = 9;  // command byte + 8 bytes

// Copies [s, s + n) to the buffer from `position` on, dropping what would
// land past position 512. A plain loop: frames are short, and GCC expands a
// memcpy of at most 512 bytes into "rep movsq", whose start-up cost was most
// of the reader's own time.
void CopyToBuffer(FrameBuffer& buffer, size_t position, const uint8_t* s, size_t n) {
  constexpr size_t kLast = kFrameBufferSize;
  if (position > kLast) return;
  // int positions: the compiler may assume they do not wrap, and vectorises.
  const int first = static_cast<int>(position);
  const int count = static_cast<int>(std::min(n, kLast - position + 1));
  for (int i = 0; i < count; ++i) buffer.Set(first + i, s[i]);
}

// Puts the frame [s, e) into the buffer from position 1, undoing escapes.
// Returns the unescaped length. The stretches between escape bytes are
// copied whole.
size_t StoreFrame(FrameBuffer& buffer, const uint8_t* s, const uint8_t* e) {
  size_t length = 0;
  for (;;) {
    const auto* esc =
        static_cast<const uint8_t*>(std::memchr(s, kFesc, static_cast<size_t>(e - s)));
    const uint8_t* plainEnd = esc ? esc : e;
    const size_t n = static_cast<size_t>(plainEnd - s);
    CopyToBuffer(buffer, length + 1, s, n);
    length += n;
    if (!esc) return length;
    s = esc + 1;
    uint8_t c = kFesc;
    if (s < e && (*s == kTfend || *s == kTfesc)) c = (*s++ == kTfend) ? kFend : kFesc;
    ++length;
    if (length <= static_cast<size_t>(kFrameBufferSize)) buffer.Set(static_cast<int>(length), c);
  }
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
// the FEND count estimates the frames still to come; a row has a few values.
// A wrong estimate costs memory or one more growth step, never a result.
void ReserveForTelemetry(Decoder& d, const uint8_t* from, const uint8_t* end) {
  constexpr size_t kValuesPerFrame = 4;
  const size_t frames = CountByte(from, end, kFend) / 2 + 1;
  ReserveMore(d.frames, frames);
  ReserveMore(d.hexFrames, frames);
  ReserveMore(d.typeList, frames);
  ReserveMore(d.rowValues, frames * kValuesPerFrame);
  d.times.Reserve(frames);
}

}  // namespace

bool ReadKissBytes(Decoder& d, std::unique_ptr<uint8_t[]>& bytes, size_t size) {
  const uint8_t* const base = bytes.get();
  const uint8_t* const end = base + size;
  const uint32_t source = static_cast<uint32_t>(d.rawSources.size());
  const size_t hexBefore = d.hexFrames.size();
  bool reserved = false;

  const uint8_t* fend = static_cast<const uint8_t*>(std::memchr(base, kFend, size));
  while (fend) {
    const uint8_t* start = fend + 1;
    fend = static_cast<const uint8_t*>(std::memchr(start, kFend, static_cast<size_t>(end - start)));
    const uint8_t* stop = fend ? fend : end;
    if (stop == start) continue;  // two FENDs in a row

    const size_t length = StoreFrame(d.buffer, start, stop);
    FrameBuffer& b = d.buffer;
    if (b[1] == kTimestampCommand) {
      if (length == kUnixMillisFrameLength) {
        uint64_t ms = 0;
        for (int p = 2; p <= 9; ++p) ms = ms << 8 | b[p];
        d.state.Rx.SetUnixMillis(ms);
      } else {
        char text[TimeTable::kMaxLength];
        for (int p = 2; p <= 20; ++p) text[p - 2] = static_cast<char>(b[p]);
        d.state.Rx.SetText({text, sizeof text});
      }
      continue;
    }
    const bool telemetry = AcceptFrame(d, RawFrameRef{source, static_cast<uint64_t>(start - base),
                                                      static_cast<uint32_t>(stop - start)});
    if (telemetry && !reserved) {
      reserved = true;
      ReserveForTelemetry(d, stop, end);
    }
  }

  if (d.hexFrames.size() == hexBefore) return false;
  d.rawSources.push_back(std::move(bytes));
  return true;
}

bool ReadKissFile(Decoder& d, const std::string& path, std::string& error) {
  FileBytes file;
  if (!ReadFileBytes(path, file, error)) return false;
  ReadKissBytes(d, file.data, file.size);
  return true;
}

}  // namespace vorna3
