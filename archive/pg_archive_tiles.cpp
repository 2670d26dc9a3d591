// Tiles of the team archive: merged with each batch's, made anew where
// frames were taken back, and read for buckets a level at a time (one
// statement per level, since each costs a round trip to the server).
//
// A statement for many ranges at once takes them from arrays, each range
// looked up in the index by a LATERAL subquery; its OFFSET 0 keeps the
// planner from folding it into a join that reads every tile of the level
// once per range.
#include <algorithm>
#include <map>

#include "archive/archive_time.h"
#include "archive/bucket_grid.h"
#include "archive/chunk_codec.h"
#include "archive/pg_archive.h"
#include "archive/pg_frame.h"
#include "archive/telemetry_values.h"

namespace vorna3 {

namespace {

constexpr int kLevelCount = static_cast<int>(std::size(kTileLevels));
// Slots whose samples are read in one statement.
constexpr size_t kSlotsAtOnce = 64;

std::string TileName(const TileKey& key) {
  return "tile " + std::to_string(key.message) + "/" + std::to_string(key.level) + "/" +
         std::to_string(key.idx);
}

}  // namespace

ArchiveStatus PgArchive::ReadTiles(uint16_t message, int level,
                                   const std::vector<std::pair<int64_t, int64_t>>& ranges,
                                   std::vector<std::pair<int64_t, TileStats>>& out) {
  out.clear();
  if (ranges.empty()) return {};
  PgArray from(kPgInt8), to(kPgInt8);
  for (const auto& [lo, hi] : ranges) {
    from.Int8(lo);
    to.Int8(hi);
  }
  PgParams p;
  p.Int4(message).Int4(level).Array(from).Array(to);
  const PgResult r = db_.Exec(
      "SELECT t.idx, t.data FROM unnest($3::int8[], $4::int8[]) AS r(lo, hi) CROSS JOIN LATERAL "
      "(SELECT idx, data FROM tile WHERE msg = $1 AND level = $2 AND idx BETWEEN r.lo AND r.hi "
      "OFFSET 0) t "
      "ORDER BY t.idx",
      p);
  if (!r.ok()) return db_.Fail(r);
  for (int i = 0; i < r.Rows(); ++i) {
    const TileKey key{message, level, r.Int(i, 0)};
    TileStats t;
    if (!DecodeTile(r.Bytes(i, 1), key, t)) return Damaged(TileName(key));
    out.emplace_back(key.idx, std::move(t));
  }
  return {};
}

ArchiveStatus PgArchive::MergeTiles(const std::vector<std::pair<TileKey, TileStats>>& delta) {
  if (delta.empty()) return {};
  TileMap merged;
  for (const auto& [key, stats] : delta) merged[key].Merge(stats);
  PgArray messages(kPgInt4), levels(kPgInt2), indexes(kPgInt8);
  for (const auto& [key, stats] : merged) {
    messages.Int4(key.message);
    levels.Int2(static_cast<int16_t>(key.level));
    indexes.Int8(key.idx);
  }
  PgParams keys;
  keys.Array(messages).Array(levels).Array(indexes);
  const PgResult kept = db_.Exec(
      "SELECT t.msg, t.level, t.idx, t.data FROM unnest($1::int4[], $2::int2[], $3::int8[]) "
      "AS k(msg, level, idx) CROSS JOIN LATERAL (SELECT msg, level, idx, data FROM tile WHERE "
      "msg = k.msg AND level = k.level AND idx = k.idx OFFSET 0) t",
      keys);
  if (!kept.ok()) return db_.Fail(kept);
  for (int i = 0; i < kept.Rows(); ++i) {
    const TileKey key{static_cast<uint16_t>(kept.Int(i, 0)), static_cast<int>(kept.Int(i, 1)),
                      kept.Int(i, 2)};
    TileStats t;
    if (!DecodeTile(kept.Bytes(i, 3), key, t)) return Damaged(TileName(key));
    merged[key].Merge(t);
  }
  PgArray blobs(kPgBytea);
  for (const auto& [key, stats] : merged) blobs.Bytes(EncodeTile(stats, key));
  keys.Array(blobs);
  if (!db_.Exec("INSERT INTO tile(msg, level, idx, data) SELECT * FROM unnest($1::int4[], "
                "$2::int2[], $3::int8[], $4::bytea[]) ON CONFLICT (msg, level, idx) DO UPDATE "
                "SET data = excluded.data",
                keys)
           .ok())
    return db_.Fail();
  return {};
}

ArchiveStatus PgArchive::RebuildTiles(UtcMillis firstSlot, UtcMillis lastSlot) {
  // The finest tiles from the frames, then each level from the one below.
  TileMap level;
  ArchiveStatus st =
      Scan({SlotStart(firstSlot), SlotStart(lastSlot + 1)}, -1, [&](const ChunkFrame& f) {
        AddToTiles(level, f);
        return true;
      });
  if (!st.ok()) return st;
  for (int l = 0; l < kLevelCount; ++l) {
    const int bits = kTileLevels[l] - kFinestTileLevel;
    const int64_t first = firstSlot >> bits, last = lastSlot >> bits;
    if (l > 0) {
      // Each parent from all its children: those made anew and those kept.
      PgParams p;
      p.Int4(kTileLevels[l - 1]).Int8(first << kTileFanOutBits);
      p.Int8((last << kTileFanOutBits) + 15);
      const PgResult children =
          db_.Exec("SELECT msg, idx, data FROM tile WHERE level = $1 AND idx BETWEEN $2 AND $3", p);
      if (!children.ok()) return db_.Fail(children);
      TileMap parents;
      for (int i = 0; i < children.Rows(); ++i) {
        const TileKey key{static_cast<uint16_t>(children.Int(i, 0)), kTileLevels[l - 1],
                          children.Int(i, 1)};
        TileStats t;
        if (!DecodeTile(children.Bytes(i, 2), key, t)) return Damaged(TileName(key));
        parents[{key.message, kTileLevels[l], key.idx >> kTileFanOutBits}].Merge(t);
      }
      level = std::move(parents);
    }
    PgParams drop;
    drop.Int4(kTileLevels[l]).Int8(first).Int8(last);
    if (!db_.Exec("DELETE FROM tile WHERE level = $1 AND idx BETWEEN $2 AND $3", drop).ok())
      return db_.Fail();
    if (level.empty()) continue;
    PgArray messages(kPgInt4), levels(kPgInt2), indexes(kPgInt8), blobs(kPgBytea);
    for (const auto& [key, stats] : level) {
      messages.Int4(key.message);
      levels.Int2(static_cast<int16_t>(key.level));
      indexes.Int8(key.idx);
      blobs.Bytes(EncodeTile(stats, key));
    }
    PgParams put;
    put.Array(messages).Array(levels).Array(indexes).Array(blobs);
    if (!db_.Exec("INSERT INTO tile(msg, level, idx, data) SELECT * FROM unnest($1::int4[], "
                  "$2::int2[], $3::int8[], $4::bytea[])",
                  put)
             .ok())
      return db_.Fail();
  }
  return {};
}

ArchiveStatus PgArchive::Buckets(int channel, TimeSpan asked, int count, std::vector<Bucket>& out) {
  BucketGrid grid(asked, count, out);
  const ChannelSource* src = FindChannelSource(channel);
  if (grid.Empty() || !src) return {};
  const TimeSpan span = grid.Span();
  const FieldDef& field = src->message->fields[src->field];
  const auto addFrame = [&](const ChunkFrame& f) {
    if (f.message == src->message) grid.AddSample(f.time, StoredValue(field, f.raws[src->field]));
    return true;
  };

  PgTx tx(db_, PgTx::Kind::Read);
  if (!tx.Open()) return db_.Fail();
  // A tile whose frames straddle a boundary (or an end of the span) is taken
  // apart into its children, a level at a time, and a finest one into its
  // samples.
  const int top = grid.TopTileLevel();
  if (top < 0) {
    // Buckets narrower than a slot: from the samples themselves.
    if (ArchiveStatus st = Scan(span, src->key, addFrame); !st.ok()) return st;
  } else {
    std::vector<std::pair<int64_t, int64_t>> ranges{
        {span.from >> kTileLevels[top], (span.to - 1) >> kTileLevels[top]}};
    std::vector<int64_t> slots;
    std::vector<std::pair<int64_t, TileStats>> tiles;
    for (int l = top; l >= 0 && !ranges.empty(); --l) {
      if (ArchiveStatus st = ReadTiles(src->key, kTileLevels[l], ranges, tiles); !st.ok())
        return st;
      ranges.clear();
      for (const auto& [idx, t] : tiles) {
        if (grid.TakeTile(t, src->field)) continue;
        if (l == 0)
          slots.push_back(idx);
        else
          ranges.emplace_back(idx << kTileFanOutBits, (idx << kTileFanOutBits) + 15);
      }
    }
    for (size_t at = 0; at < slots.size(); at += kSlotsAtOnce) {
      PgArray some(kPgInt8);
      for (size_t i = at; i < std::min(slots.size(), at + kSlotsAtOnce); ++i) some.Int8(slots[i]);
      PgParams p;
      p.Int4(src->key).Array(some);
      const PgResult r = db_.Exec(
          "SELECT f.* FROM unnest($2::int8[]) AS s(slot) CROSS JOIN LATERAL "
          "(SELECT " VORNA3_PG_FRAME_COLUMNS
          ", id FROM frame WHERE msg = $1 AND t >= s.slot * "
          "65536 AND t < (s.slot + 1) * 65536 OFFSET 0) f",
          p);
      if (!r.ok()) return db_.Fail(r);
      ChunkFrame f;
      for (int i = 0; i < r.Rows(); ++i) {
        if (!ReadPgFrame(r, i, f))
          return Damaged("frame " + std::to_string(r.Int(i, 6)) + " cannot be read");
        addFrame(f);
      }
    }
  }
  grid.Finish();
  return {};
}

}  // namespace vorna3
