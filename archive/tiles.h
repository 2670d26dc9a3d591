// Summaries of a decoded message's values over spans of time, at a few
// resolutions: what makes a trend over the whole mission quick without a row
// per sample. A tile of level L covers [idx << L, (idx + 1) << L) ms and
// holds, for the message's frames there: their count, the first and last
// reception time, and per field the minimum, the maximum and the exact sum.
//
// Levels 16 (65.5 s, one slot), 20 (17.5 min), 24 (4.7 h), 28 (3.1 days)
// and 32 (49.7 days); each tile is the sum of its 16 children.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <vector>

#include "archive/archive.h"
#include "archive/chunk_codec.h"
#include "archive/exact_sum.h"
#include "decoding/payload_tables.h"

namespace vorna3 {

inline constexpr int kTileLevels[] = {16, 20, 24, 28, 32};
inline constexpr int kFinestTileLevel = 16;
inline constexpr int kTileFanOutBits = 4;

struct FieldStats {
  double min = 0, max = 0;
  ExactSum sum;
};

struct TileStats {
  uint64_t count = 0;
  UtcMillis first = 0, last = 0;  // reception times of the first and last frame
  std::vector<FieldStats> fields;

  // One frame's values.
  void Add(UtcMillis t, std::span<const double> values);
  void Merge(const TileStats& other);
  // Equal counts, times, extremes and exactly equal sums.
  bool SameAs(const TileStats& other) const;
};

struct TileKey {
  uint16_t message;  // MessageKey
  int level;
  int64_t idx;
  auto operator<=>(const TileKey&) const = default;
};

using TileMap = std::map<TileKey, TileStats>;

std::vector<uint8_t> EncodeTile(const TileStats& t, const TileKey& key);
// False when the blob is damaged.
bool DecodeTile(std::span<const uint8_t> blob, const TileKey& key, TileStats& out);

// The values of a frame's fields, as the load stores them.
void FieldValues(const MessageDef& m, std::span<const int32_t> raws, double* out);

// Adds the tiles of every coarser level made from the finest ones in `tiles`.
void RollUp(TileMap& tiles);

// Makes the tiles of every level from frames given in time order (of their
// slots, at least): each finest tile is summed up once, and each coarser one
// from its children as they are done.
// A stored frame's values into the finest tile of its message (a frame that
// is not telemetry adds nothing).
void AddToTiles(TileMap& tiles, const ChunkFrame& f);

class TileBuilder {
 public:
  void Add(uint16_t message, UtcMillis t, std::span<const double> values);
  // A new frame's values (a frame that is not telemetry, or whose values do
  // not fit its message, adds nothing).
  void AddFrame(const FrameBatch::Frame& f);
  // The tiles made, every level; the builder is empty again.
  std::vector<std::pair<TileKey, TileStats>> Finish();

 private:
  static constexpr int kLevels = static_cast<int>(std::size(kTileLevels));
  struct Open {
    uint16_t message;
    std::array<int64_t, kLevels> idx{};
    std::array<bool, kLevels> open{};
    std::array<TileStats, kLevels> stats;
  };
  void Close(Open& o, int level);
  std::vector<Open> open_;
  std::vector<std::pair<TileKey, TileStats>> done_;
};

}  // namespace vorna3
