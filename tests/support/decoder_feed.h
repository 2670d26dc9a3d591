// Offering hand-made frames to a decoder as a reader would.
#pragma once

#include <vector>

#include "decoding/decoder.h"
#include "support/capture_builder.h"

namespace vorna3::support {

// Puts a frame proper (without command byte) into the buffer from position 2
// and offers it to the decoder without kept bytes (as a server log line is).
inline bool Feed(Decoder& d, const std::vector<uint8_t>& frame) {
  d.Buffer().Set(1, 0);
  d.Buffer().Store(2, frame.data(), frame.size());
  return d.AcceptFrame(RawFrame{nullptr, 0, kNoSource, frame.size() + 1});
}

// The same with the frame's KISS bytes (command byte 0, escaped), which the
// decoder copies for its hex line and reads its field values back from.
inline bool FeedKiss(Decoder& d, const std::vector<uint8_t>& frame) {
  fixture::KissWriter w;
  w.Frame(0, frame);
  const std::vector<uint8_t> kiss(w.Bytes().begin() + 1, w.Bytes().end() - 1);  // no FENDs
  d.Buffer().Set(1, 0);
  d.Buffer().Store(2, frame.data(), frame.size());
  return d.AcceptFrame(RawFrame{kiss.data(), kiss.size(), kNoSource, frame.size() + 1});
}

}  // namespace vorna3::support
