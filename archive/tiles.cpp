/*
 * Summarises a message's values into tiles and stores them as compact blobs. TileStats gathers
 * count, time bounds, extremes and exact sums, either frame by frame (Add) or from child tiles
 * (Merge); EncodeTile and DecodeTile turn it into bytes and back, with times relative to the
 * tile's start and every value checked on reading. Tiles of every level come either from
 * AddToTiles filling finest tiles in a map that RollUp then merges upward, or from TileBuilder,
 * which keeps one open tile per level and message and closes each into its parent when a frame
 * falls in another slot.
 */
#include "archive/tiles.h"

#include <cmath>
#include <cstring>

#include "archive/telemetry_values.h"
#include "archive/varint.h"

namespace vorna3 {

// The first frame fixes the field count; values beyond it in later frames are ignored. Times may
// come out of order, since first and last take the minimum and maximum.
void TileStats::Add(UtcMillis t, std::span<const double> values) {
  if (count == 0) {
    first = last = t;
    fields.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) fields[i].min = fields[i].max = values[i];
  } else {
    first = std::min(first, t);
    last = std::max(last, t);
  }
  ++count;
  for (size_t i = 0; i < values.size() && i < fields.size(); ++i) {
    FieldStats& f = fields[i];
    f.min = std::min(f.min, values[i]);
    f.max = std::max(f.max, values[i]);
    f.sum.Add(values[i]);
  }
}

// Only fields present in both tiles are merged; an empty `this` takes the other's field count
// along with everything else.
void TileStats::Merge(const TileStats& o) {
  if (o.count == 0) return;
  if (count == 0) {
    *this = o;
    return;
  }
  count += o.count;
  first = std::min(first, o.first);
  last = std::max(last, o.last);
  for (size_t i = 0; i < fields.size() && i < o.fields.size(); ++i) {
    fields[i].min = std::min(fields[i].min, o.fields[i].min);
    fields[i].max = std::max(fields[i].max, o.fields[i].max);
    fields[i].sum.Add(o.fields[i].sum);
  }
}

bool TileStats::SameAs(const TileStats& o) const {
  if (count != o.count || first != o.first || last != o.last || fields.size() != o.fields.size())
    return false;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].min != o.fields[i].min || fields[i].max != o.fields[i].max) return false;
    // Sums are compared by value: the other's partials are subtracted from a copy, so sums equal
    // in value but split into different partials still match.
    ExactSum difference = fields[i].sum;
    for (const double p : o.fields[i].sum.Partials()) difference.Add(-p);
    if (difference.Value() != 0.0) return false;
  }
  return true;
}

namespace {

void PutDouble(std::vector<uint8_t>& out, double d) {
  uint8_t b[8];
  std::memcpy(b, &d, 8);
  out.insert(out.end(), b, b + 8);
}

// A field's values are 32-bit numbers times the tables' factors, and their
// sums far below this: anything larger, or not a number, is damage.
constexpr double kLargestSum = 0x1p512;

// The pointer advances even when the value is rejected; callers stop at the first false.
bool GetDouble(const uint8_t*& p, const uint8_t* end, double& d) {
  if (end - p < 8) return false;
  std::memcpy(&d, p, 8);
  p += 8;
  return std::isfinite(d) && std::fabs(d) <= kLargestSum;
}

}  // namespace

// Layout: count, first time as an offset from the tile's start, last minus first, field count
// byte, then per field min, max, a partial count byte and the partials. Example: level 16, idx 3
// starts at 196608 ms, so a first frame at 200000 ms is stored as 3392.
std::vector<uint8_t> EncodeTile(const TileStats& t, const TileKey& key) {
  std::vector<uint8_t> out;
  PutVarint(out, t.count);
  PutVarint(out, static_cast<uint64_t>(t.first - (key.idx << key.level)));
  PutVarint(out, static_cast<uint64_t>(t.last - t.first));
  out.push_back(static_cast<uint8_t>(t.fields.size()));
  for (const FieldStats& f : t.fields) {
    PutDouble(out, f.min);
    PutDouble(out, f.max);
    const std::span<const double> partials = f.sum.Partials();
    out.push_back(static_cast<uint8_t>(partials.size()));
    for (const double p : partials) PutDouble(out, p);
  }
  return out;
}

bool DecodeTile(std::span<const uint8_t> blob, const TileKey& key, TileStats& out) {
  const uint8_t* p = blob.data();
  const uint8_t* const end = p + blob.size();
  uint64_t count, first, span;
  // No byte left after the three varints means the field count byte is missing.
  if (!GetVarint(p, end, count) || !GetVarint(p, end, first) || !GetVarint(p, end, span) ||
      p == end)
    return false;
  const UtcMillis start = key.idx << key.level;
  const UtcMillis width = UtcMillis{1} << key.level;
  if (count == 0 || first >= static_cast<uint64_t>(width) || span >= static_cast<uint64_t>(width))
    return false;
  out.count = count;
  out.first = start + static_cast<UtcMillis>(first);
  out.last = out.first + static_cast<UtcMillis>(span);
  // Both offsets can be below the width and still end past the tile: width 65536, first 40000,
  // span 30000 gives an end offset of 70000, rejected.
  if (out.last >= start + width) return false;
  const uint8_t n = *p++;
  if (n > kMaxFields) return false;
  out.fields.assign(n, {});
  for (FieldStats& f : out.fields) {
    // A byte must remain for the partial count that follows.
    if (!GetDouble(p, end, f.min) || !GetDouble(p, end, f.max) || f.min > f.max || p == end)
      return false;
    const uint8_t partials = *p++;
    for (uint8_t i = 0; i < partials; ++i) {
      double d;
      if (!GetDouble(p, end, d)) return false;
      f.sum.Add(d);
    }
    // Partials within bounds can still add up beyond them: damage as well, or
    // the tile could not be written back as it was read.
    for (const double q : f.sum.Partials())
      if (!(std::fabs(q) <= kLargestSum)) return false;
  }
  // Trailing bytes count as damage too.
  return p == end;
}

// `out` must hold room for the message's fields; the loop stops at the shorter of fields and raws.
void FieldValues(const MessageDef& m, std::span<const int32_t> raws, double* out) {
  for (size_t i = 0; i < m.fields.size() && i < raws.size(); ++i)
    out[i] = StoredValue(m.fields[i], raws[i]);
}

void RollUp(TileMap& tiles) {
  // Levels go from fine to coarse, so each pass merges children that the previous pass already put
  // into `tiles`. Sixteen children share a parent: level 16 idx 35 goes into level 20 idx 2.
  for (size_t l = 1; l < std::size(kTileLevels); ++l) {
    const int level = kTileLevels[l];
    const int child = kTileLevels[l - 1];
    TileMap parents;
    for (const auto& [key, stats] : tiles)
      if (key.level == child)
        parents[{key.message, level, key.idx >> kTileFanOutBits}].Merge(stats);
    tiles.merge(parents);
  }
}

void AddToTiles(TileMap& tiles, const ChunkFrame& f) {
  if (!f.message) return;
  double values[kMaxFields];
  FieldValues(*f.message, {f.raws, f.rawCount}, values);
  tiles[{MessageKey(f.payload, f.messageId), kFinestTileLevel, SlotOf(f.time)}].Add(
      f.time, {values, f.rawCount});
}

void TileBuilder::AddFrame(const FrameBatch::Frame& f) {
  if (!f.telemetry) return;
  const MessageDef* m = MessageOfKey(MessageKey(f.payload, f.message));
  // A frame whose raw count differs from its message's field count is dropped.
  if (!m || m->fields.size() != f.raws.size()) return;
  double values[kMaxFields];
  FieldValues(*m, f.raws, values);
  Add(MessageKey(f.payload, f.message), f.time, {values, f.raws.size()});
}

void TileBuilder::Add(uint16_t message, UtcMillis t, std::span<const double> values) {
  Open* o = nullptr;
  // One Open per message, found by a linear search.
  for (Open& x : open_)
    if (x.message == message) o = &x;
  if (!o) {
    open_.push_back({});
    o = &open_.back();
    o->message = message;
  }
  const int64_t idx = t >> kFinestTileLevel;
  // A frame in another finest slot closes the open tile, which cascades up through Close; Close
  // moves the stats out, hence the reset below.
  if (o->open[0] && o->idx[0] != idx) Close(*o, 0);
  if (!o->open[0]) {
    o->open[0] = true;
    o->idx[0] = idx;
    o->stats[0] = {};
  }
  o->stats[0].Add(t, values);
}

// Before merging into its parent, a parent still open for another idx is closed first, recursively
// upward. Example: closing level 16 idx 16 finds level 20 open at idx 0, not 1, so that parent is
// emitted first. The coarsest level has no parent and is only emitted.
void TileBuilder::Close(Open& o, int level) {
  if (level + 1 < kLevels) {
    const int64_t parent = o.idx[level] >> kTileFanOutBits;
    if (o.open[level + 1] && o.idx[level + 1] != parent) Close(o, level + 1);
    if (!o.open[level + 1]) {
      o.open[level + 1] = true;
      o.idx[level + 1] = parent;
      o.stats[level + 1] = {};
    }
    o.stats[level + 1].Merge(o.stats[level]);
  }
  done_.emplace_back(TileKey{o.message, kTileLevels[level], o.idx[level]},
                     std::move(o.stats[level]));
  o.open[level] = false;
}

std::vector<std::pair<TileKey, TileStats>> TileBuilder::Finish() {
  // Closing finest first merges each child into its parent before the parent itself is emitted.
  for (Open& o : open_)
    for (int l = 0; l < kLevels; ++l)
      if (o.open[l]) Close(o, l);
  open_.clear();
  return std::move(done_);
}

}  // namespace vorna3
