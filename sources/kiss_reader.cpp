#include "sources/kiss_reader.h"

#include <bit>
#include <cstring>

#include "decoding/kiss_bytes.h"
#include "sources/file_bytes.h"

namespace vorna3 {

namespace {

constexpr uint8_t kTimestampCommand = 9;
constexpr size_t kUnixMillisFrameLength = 9;  // command byte + 8 bytes

// Copies exactly n bytes: nothing outside dst[0, n) is written, so the
// buffer positions after a frame keep their older bytes.
inline void CopyExact(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n >= 16) {
    for (size_t i = 0; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);  // the tail, overlapping
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i];
  }
}

// Copies the frame that starts at `p` into the buffer from position 1, with
// its escapes undone, and finds the FEND that ends it (or `end`). Bytes past
// position 512 are counted but not stored. Returns the frame's end and sets
// its unescaped length, and `escaped` when it held an escape.
inline const uint8_t* CopyFrame(FrameBuffer& buffer, const uint8_t* p, const uint8_t* end,
                                size_t& length, bool& escaped) {
  uint8_t* const dst = buffer.Block(1);
  constexpr size_t kRoom = kFrameBufferSize;  // positions 1..512
  size_t n = 0;
  for (;;) {
    const uint8_t* stop = FindFendOrFesc(p, end);
    const size_t run = static_cast<size_t>(stop - p);
    if (n < kRoom) CopyExact(dst + n, p, run < kRoom - n ? run : kRoom - n);
    n += run;
    p = stop;
    if (p == end || *p == kFend) break;
    escaped = true;
    const uint8_t c = TakeKissByte(p, end);
    if (n < kRoom) dst[n] = c;
    ++n;
  }
  length = n;
  return p;
}

}  // namespace

void KissStream::Accept(const uint8_t* start, const uint8_t* stop, size_t length, bool escaped,
                        SourceId source) {
  if (observer_) observer_->BeforeDecode({start, stop}, length);
  const FrameBuffer& b = d_.Buffer();
  if (b[1] == kTimestampCommand) {
    RxTimestamp& rx = d_.State().Rx;
    if (length == kUnixMillisFrameLength) {
      // Read from the stream's bytes when they are the frame's: reading the
      // buffer just written would stall on the stores.
      const uint8_t* ms8 = escaped ? b.At(2) : start + 1;
      uint64_t ms;
      std::memcpy(&ms, ms8, 8);
      if constexpr (std::endian::native == std::endian::little) ms = __builtin_bswap64(ms);
      rx.SetUnixMillis(ms);
    } else {
      char text[TimeTable::kMaxLength];
      for (int p = 2; p <= 20; ++p) text[p - 2] = static_cast<char>(b[p]);
      rx.SetText({text, sizeof text});
    }
    return;
  }
  d_.AcceptFrame(RawFrame{start, static_cast<size_t>(stop - start), source, length});
}

void KissStream::TakeFrame(const uint8_t* start, const uint8_t* stop, SourceId source) {
  size_t length = 0;
  bool escaped = false;
  CopyFrame(d_.Buffer(), start, stop, length, escaped);
  Accept(start, stop, length, escaped, source);
}

void KissStream::TakeFrames(const uint8_t* p, const uint8_t* end, SourceId source) {
  // Frames are copied into the buffer while their end is looked for: one
  // pass over the bytes. `p` is just after a FEND.
  for (;;) {
    if (p < end && *p == kFend) {  // two FENDs in a row: no frame
      ++p;
      continue;
    }
    const uint8_t* start = p;
    size_t length = 0;
    bool escaped = false;
    const uint8_t* stop = CopyFrame(d_.Buffer(), start, end, length, escaped);
    if (stop == end) {
      // Not closed in this piece. Its bytes are in the buffer already, which
      // is harmless: the whole frame overwrites them when it is taken. A
      // kept piece holds on to them; a passing one hands them to the framer.
      if (stop == start) return;
      if (source != kNoSource)
        pending_ = {start, end, source};
      else
        framer_.ContinueFrame({start, end});
      return;
    }
    Accept(start, stop, length, escaped, source);
    p = stop + 1;
  }
}

void KissStream::HandOverPending() {
  if (!pending_.begin) return;
  framer_.ContinueFrame({pending_.begin, pending_.end});
  pending_ = {};
}

void KissStream::Feed(std::span<const uint8_t> piece, SourceId source) {
  if (piece.empty()) return;
  HandOverPending();
  const uint8_t* p = piece.data();
  const uint8_t* const end = p + piece.size();
  if (!framer_.BetweenFrames()) {
    // Up to the first FEND the framer decides: the end of a frame begun in
    // an earlier piece, or bytes before the stream's first FEND.
    const uint8_t* fend = FindFend(p, end);
    const uint8_t* const head = fend < end ? fend + 1 : end;
    framer_.Feed({p, head}, [this](std::span<const uint8_t> raw) {
      TakeFrame(raw.data(), raw.data() + raw.size(), kNoSource);
    });
    if (fend == end) return;
    p = head;
  }
  TakeFrames(p, end, source);
}

void KissStream::End() {
  if (pending_.begin) {
    TakeFrame(pending_.begin, pending_.end, pending_.source);
    pending_ = {};
  }
  framer_.End([this](std::span<const uint8_t> raw) {
    TakeFrame(raw.data(), raw.data() + raw.size(), kNoSource);
  });
}

void ReadKissBytes(Decoder& d, KeptBytes bytes) {
  const std::span<const uint8_t> all = bytes.bytes;
  const SourceId source = d.KeepSource(std::move(bytes));
  KissStream stream(d);
  stream.Feed(all, source);
  stream.End();
  d.ReleaseUnusedSource(source);
}

bool ReadKissFile(Decoder& d, const std::string& path, std::string& error) {
  FileBytes file;
  if (!OpenFileBytes(path, file, error)) return false;
  ReadKissBytes(d, {file.bytes, std::move(file.owner)});
  return true;
}

}  // namespace vorna3
