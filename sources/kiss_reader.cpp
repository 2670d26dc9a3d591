#include "sources/kiss_reader.h"

#include <cstring>

#include "sources/file_bytes.h"

namespace vorna3 {

namespace {

constexpr uint8_t kFend = 0xC0, kFesc = 0xDB, kTfend = 0xDC, kTfesc = 0xDD;
constexpr uint8_t kTimestampCommand = 9;
constexpr size_t kUnixMillisFrameLength = 9;  // command byte + 8 bytes

// Puts the frame [s, e) into the buffer from position 1, undoing escapes.
// Returns the unescaped length.
size_t StoreFrame(FrameBuffer& buffer, const uint8_t* s, const uint8_t* e) {
  const size_t rawLength = static_cast<size_t>(e - s);
  if (!std::memchr(s, kFesc, rawLength)) {
    buffer.Store(1, s, rawLength);
    return rawLength;
  }
  size_t length = 0;
  while (s < e) {
    uint8_t c = *s++;
    if (c == kFesc && s < e && (*s == kTfend || *s == kTfesc)) c = (*s++ == kTfend) ? kFend : kFesc;
    ++length;
    if (length <= static_cast<size_t>(kFrameBufferSize)) buffer.Set(static_cast<int>(length), c);
  }
  return length;
}

}  // namespace

bool ReadKissBytes(Decoder& d, std::unique_ptr<uint8_t[]>& bytes, size_t size) {
  const uint8_t* const base = bytes.get();
  const uint8_t* const end = base + size;
  const uint32_t source = static_cast<uint32_t>(d.rawSources.size());
  const size_t hexBefore = d.hexFrames.size();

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
    AcceptFrame(d, RawFrameRef{source, static_cast<uint64_t>(start - base),
                               static_cast<uint32_t>(stop - start)});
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
