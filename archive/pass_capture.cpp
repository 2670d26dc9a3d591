/*
 * Turns the archived frames of a span into a KISS byte stream. Each frame becomes a timestamp
 * frame of its reception time followed by a data frame, with FEND and FESC escaped in both.
 */
#include "archive/pass_capture.h"

#include "decoding/kiss_bytes.h"

namespace vorna3 {

namespace {

void PutEscaped(std::vector<uint8_t>& out, uint8_t c) {
  if (c == kFend) {
    out.push_back(kFesc);
    out.push_back(kTfend);
  } else if (c == kFesc) {
    out.push_back(kFesc);
    out.push_back(kTfesc);
  } else {
    out.push_back(c);
  }
}

}  // namespace

ArchiveStatus CaptureOf(Archive& archive, TimeSpan span, std::vector<uint8_t>& kiss) {
  kiss.clear();
  return archive.Frames(span, [&](const StoredFrame& f) {
    kiss.push_back(kFend);
    kiss.push_back(kTimestampCommand);
    // Milliseconds, most significant byte first, each byte escaped.
    for (int i = 7; i >= 0; --i) PutEscaped(kiss, static_cast<uint8_t>(f.time >> (8 * i)));
    kiss.push_back(kFend);
    kiss.push_back(kFend);
    // Server log lines are stored with command -1 and written with command 0.
    PutEscaped(kiss, static_cast<uint8_t>(f.command < 0 ? 0 : f.command));
    for (const uint8_t c : f.bytes) PutEscaped(kiss, c);
    kiss.push_back(kFend);
    return true;
  });
}

}  // namespace vorna3
