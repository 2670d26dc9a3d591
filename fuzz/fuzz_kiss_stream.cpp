// Differential: any bytes read as a whole capture, and the same bytes fed to
// the stream reader in pieces cut where the input says, must leave the
// decoder in the same state (frames, field values, hex lines, buffer, times,
// histories).
#include <cstdint>
#include <memory>
#include <vector>

#include "sources/kiss_reader.h"
#include "support/decoder_fingerprint.h"

using namespace vorna3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The first four bytes choose the cuts; the rest is the stream.
  uint32_t seed = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  auto bytes = std::make_shared<std::vector<uint8_t>>(data + 4, data + size);

  Decoder whole;
  ReadKissBytes(whole, {*bytes, bytes});

  Decoder pieces;
  KissStream stream(pieces);
  for (size_t at = 0; at < bytes->size();) {
    seed = seed * 1664525u + 1013904223u;
    const size_t n = std::min<size_t>(1 + (seed >> 24) % 64, bytes->size() - at);
    // Each piece lives only for its Feed call, like a socket's buffer.
    const std::vector<uint8_t> piece(bytes->begin() + at, bytes->begin() + at + n);
    stream.Feed(piece);
    at += n;
  }
  stream.End();

  if (support::Fingerprint(whole) != support::Fingerprint(pieces)) __builtin_trap();
  return 0;
}
