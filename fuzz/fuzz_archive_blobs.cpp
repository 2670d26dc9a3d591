// The blobs an archive file holds are read from disk like any other outside
// input: a damaged chunk or tile must be found damaged, never read past its
// end. The first byte picks the kind (even: a chunk, odd: a tile); what
// reads cleanly must read the same after being written out again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/chunk_codec.h"
#include "archive/tiles.h"

using namespace vorna3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> blob(data + 1, size - 1);
  const UtcMillis slot = 27000000;  // 2025
  if (data[0] % 2 == 0) {
    ChunkReader reader(blob, slot);
    std::vector<ChunkFrame> frames;
    for (ChunkFrame f; reader.Next(f);) frames.push_back(f);
    if (reader.Damaged()) return 0;
    std::vector<uint8_t> again;
    for (const ChunkFrame& f : frames)
      EncodeFrame(again, slot,
                  {f.time,
                   f.estimatedTime,
                   f.command,
                   f.telemetry,
                   f.keptValues,
                   f.payload,
                   f.messageId,
                   f.bytes,
                   {f.raws, f.rawCount}});
    ChunkReader back(again, slot);
    size_t i = 0;
    for (ChunkFrame f; back.Next(f); ++i) {
      const ChunkFrame& o = frames.at(i);
      if (f.time != o.time || f.command != o.command || f.telemetry != o.telemetry ||
          f.message != o.message || f.rawCount != o.rawCount ||
          !std::equal(f.raws, f.raws + f.rawCount, o.raws) ||
          !std::equal(f.bytes.begin(), f.bytes.end(), o.bytes.begin(), o.bytes.end()))
        std::abort();
    }
    if (back.Damaged() || i != frames.size()) std::abort();
  } else {
    TileStats t;
    const TileKey key{0x2EF0, kTileLevels[data[0] / 2 % std::size(kTileLevels)], 400};
    if (DecodeTile(blob, key, t)) {
      TileStats back;
      if (!DecodeTile(EncodeTile(t, key), key, back) || !back.SameAs(t)) std::abort();
    }
  }
  return 0;
}
