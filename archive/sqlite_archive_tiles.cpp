// Tiles: kept up to date with every batch, made anew where frames were taken
// back, and read for buckets and a channel's first and last sample.
#include <algorithm>

#include "archive/archive_time.h"
#include "archive/bucket_grid.h"
#include "archive/chunk_codec.h"
#include "archive/sqlite_archive.h"
#include "archive/telemetry_values.h"

namespace vorna3 {

namespace {

// The number of tile levels. Index 0 is the finest level, and each higher index is built from the
// one below.
constexpr int kLevelCount = static_cast<int>(std::size(kTileLevels));

}  // namespace

// A Corrupt-kind status naming the database file and what could not be read.
ArchiveStatus SqliteArchive::Damaged(const std::string& what) const {
  return {ArchiveFault::Corrupt, "the archive " + db_.Path() + " is damaged (" + what + ")"};
}

// Decodes the stored tiles of one message and level whose idx lies in [first, last], inclusive at
// both ends.
ArchiveStatus SqliteArchive::ReadTiles(uint16_t message, int level, int64_t first, int64_t last,
                                       std::vector<std::pair<int64_t, TileStats>>& out) {
  out.clear();
  Stmt* s =
      db_.Prepare("SELECT idx, data FROM tile WHERE msg=?1 AND level=?2 AND idx BETWEEN ?3 AND ?4");
  if (!s) return Fail();
  s->Bind(1, message).Bind(2, level).Bind(3, first).Bind(4, last);
  int rc;
  while ((rc = s->Step()) == SQLITE_ROW) {
    const TileKey key{message, level, s->Int(0)};
    TileStats t;
    // A tile that fails to decode ends the read as damage, and out keeps the tiles decoded so far.
    if (!DecodeTile(s->Blob(1), key, t)) {
      s->Reset();
      return Damaged("tile " + std::to_string(level) + "/" + std::to_string(key.idx));
    }
    out.emplace_back(key.idx, std::move(t));
  }
  s->Reset();
  return rc == SQLITE_DONE ? ArchiveStatus{} : Fail(rc);
}

// For each key, the stored tile (or an empty one if none exists) is merged with the delta and
// written back by upsert. Repeated keys in delta accumulate, because each read sees the previous
// write.
ArchiveStatus SqliteArchive::MergeTiles(const std::vector<std::pair<TileKey, TileStats>>& delta) {
  Stmt* get = db_.Prepare("SELECT data FROM tile WHERE msg=?1 AND level=?2 AND idx=?3");
  Stmt* put = db_.Prepare(
      "INSERT INTO tile(msg, level, idx, data) VALUES(?1, ?2, ?3, ?4) "
      "ON CONFLICT(msg, level, idx) DO UPDATE SET data=excluded.data");
  if (!get || !put) return Fail();
  int rc;
  for (const auto& [key, add] : delta) {
    TileStats t;
    rc = get->Bind(1, key.message).Bind(2, key.level).Bind(3, key.idx).Step();
    // SQLITE_DONE means no tile yet exists, and t stays empty.
    if (rc == SQLITE_ROW && !DecodeTile(get->Blob(0), key, t)) {
      get->Reset();
      return Damaged("tile " + std::to_string(key.level) + "/" + std::to_string(key.idx));
    }
    get->Reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
    t.Merge(add);
    const std::vector<uint8_t> blob = EncodeTile(t, key);
    put->Bind(1, key.message).Bind(2, key.level).Bind(3, key.idx).BindBlob(4, blob);
    if (!Run(*put, &rc)) return Fail(rc);
  }
  return {};
}

// Tiles for slots firstSlot..lastSlot are recomputed. The finest level comes from scanning frames.
// Each higher level is read back from the table one level below, so kept children that share a
// parent with rebuilt ones still count.
ArchiveStatus SqliteArchive::RebuildTiles(UtcMillis firstSlot, UtcMillis lastSlot) {
  // The finest tiles from the frames, then each level from the one below.
  TileMap finest;
  ArchiveStatus st =
      Scan({SlotStart(firstSlot), SlotStart(lastSlot + 1)}, [&](const ScanFrame& sf) {
        AddToTiles(finest, *sf.frame);
        return true;
      });
  if (!st.ok()) return st;
  Stmt* drop = db_.Prepare("DELETE FROM tile WHERE level=?1 AND idx BETWEEN ?2 AND ?3");
  Stmt* put = db_.Prepare("INSERT INTO tile(msg, level, idx, data) VALUES(?1, ?2, ?3, ?4)");
  if (!drop || !put) return Fail();
  int rc;
  TileMap level = std::move(finest);
  for (int l = 0; l < kLevelCount; ++l) {
    const int bits = kTileLevels[l] - kFinestTileLevel;
    // Converts the slot range into this level's tile indexes. For example, with bits = 4, slots
    // 37..40 give idx 2..2.
    const int64_t first = firstSlot >> bits, last = lastSlot >> bits;
    if (l > 0) {
      // Each parent from all its children: those made anew and those kept.
      TileMap parents;
      for (const MessageDef* m : DecodedMessages()) {
        const uint16_t key = MessageKey(m->payload, m->message);
        std::vector<std::pair<int64_t, TileStats>> children;
        // The children of parents first..last, read from the level below as it now stands in the
        // table, including tiles inserted in the previous round.
        if (ArchiveStatus r = ReadTiles(key, kTileLevels[l - 1], first << kTileFanOutBits,
                                        (last << kTileFanOutBits) + 15, children);
            !r.ok())
          return r;
        for (auto& [idx, stats] : children)
          parents[{key, kTileLevels[l], idx >> kTileFanOutBits}].Merge(stats);
      }
      level = std::move(parents);
    }
    // Clears this level's range for every message before inserting, so a tile whose message no
    // longer has frames there disappears.
    if (!Run(drop->Bind(1, kTileLevels[l]).Bind(2, first).Bind(3, last), &rc)) return Fail(rc);
    for (const auto& [key, stats] : level) {
      const std::vector<uint8_t> blob = EncodeTile(stats, key);
      put->Bind(1, key.message).Bind(2, key.level).Bind(3, key.idx).BindBlob(4, blob);
      if (!Run(*put, &rc)) return Fail(rc);
    }
  }
  return {};
}

// Collects the channel's values from each chunk of one slot, stable-sorted by time so equal times
// keep chunk-id order and then frame order.
ArchiveStatus SqliteArchive::SlotSamples(UtcMillis slot, const ChannelSource& src,
                                         std::vector<TrendSample>& out) {
  out.clear();
  Stmt* s = db_.Prepare("SELECT data FROM chunk WHERE slot=?1 ORDER BY id");
  if (!s) return Fail();
  s->Bind(1, slot);
  int rc;
  const FieldDef& field = src.message->fields[src.field];
  while ((rc = s->Step()) == SQLITE_ROW) {
    ChunkReader reader(s->Blob(0), slot);
    for (ChunkFrame f; reader.Next(f);)
      if (f.message == src.message) out.push_back({f.time, StoredValue(field, f.raws[src.field])});
    if (reader.Damaged()) {
      s->Reset();
      return Damaged("a chunk of slot " + std::to_string(slot) + " cannot be read");
    }
  }
  s->Reset();
  if (rc != SQLITE_DONE) return Fail(rc);
  std::stable_sort(out.begin(), out.end(),
                   [](const TrendSample& a, const TrendSample& b) { return a.time < b.time; });
  return {};
}

namespace {}  // namespace

// Fills count buckets over asked. When the grid takes no tile level, the samples are scanned
// directly. Otherwise tiles are taken whole where the grid accepts them, else split into their
// children, and at the finest level into the slot's samples.
ArchiveStatus SqliteArchive::Buckets(int channel, TimeSpan asked, int count,
                                     std::vector<Bucket>& out) {
  BucketGrid grid(asked, count, out);
  const ChannelSource* src = FindChannelSource(channel);
  if (grid.Empty() || !src) return {};
  const TimeSpan span = grid.Span();

  ReadTx tx(db_);
  // A tile whose frames straddle a boundary (or an end of the span) is taken
  // apart into its children, and a finest one into its samples.
  const int top = grid.TopTileLevel();
  std::vector<TrendSample> samples;
  if (top < 0) {
    // Buckets narrower than a slot: from the samples themselves.
    ArchiveStatus st = Scan(span, [&](const ScanFrame& sf) {
      const ChunkFrame& f = *sf.frame;
      if (f.message == src->message)
        grid.AddSample(f.time, StoredValue(src->message->fields[src->field], f.raws[src->field]));
      return true;
    });
    if (!st.ok()) return st;
  } else {
    // A std::function lets the lambda call itself for a tile's children.
    std::function<ArchiveStatus(int, int64_t, int64_t)> cover = [&](int l, int64_t first,
                                                                    int64_t last) -> ArchiveStatus {
      std::vector<std::pair<int64_t, TileStats>> tiles;
      if (ArchiveStatus st = ReadTiles(src->key, kTileLevels[l], first, last, tiles); !st.ok())
        return st;
      for (const auto& [idx, t] : tiles) {
        if (grid.TakeTile(t, src->field)) continue;
        if (l == 0) {
          // At level 0, a tile's idx is passed to SlotSamples as the slot.
          if (ArchiveStatus st = SlotSamples(idx, *src, samples); !st.ok()) return st;
          for (const TrendSample& s : samples) grid.AddSample(s.time, s.value);
        } else if (ArchiveStatus st =
                       cover(l - 1, idx << kTileFanOutBits, (idx << kTileFanOutBits) + 15);
                   !st.ok()) {
          return st;
        }
      }
      return {};
    };
    const int bits = kTileLevels[top];
    // Top-level indexes run from span.from >> bits to (span.to - 1) >> bits. For example, bits =
    // 20 and span [0, 3000000) give idx 0..2.
    if (ArchiveStatus st = cover(top, span.from >> bits, (span.to - 1) >> bits); !st.ok())
      return st;
  }
  grid.Finish();
  return {};
}

// Finds the times of the channel's first and last samples within span, leaving found false when
// there are none. The backward search runs only after a first sample is found, and its own hit
// flag goes unused.
ArchiveStatus SqliteArchive::SampleSpan(int channel, TimeSpan span, TimeSpan& out, bool& found) {
  found = false;
  span.from = std::max(span.from, kEarliestTime);
  span.to = std::min(span.to, kLatestTime + 1);
  const ChannelSource* src = FindChannelSource(channel);
  if (!src || span.from >= span.to) return {};
  ReadTx tx(db_);
  // The first (or last) sample in the span: the first tile with frames in
  // it, taken apart where it reaches out of the span.
  std::vector<TrendSample> samples;
  std::function<ArchiveStatus(int, int64_t, int64_t, bool, UtcMillis&, bool&)> edge =
      [&](int l, int64_t first, int64_t last, bool forward, UtcMillis& at,
          bool& hit) -> ArchiveStatus {
    std::vector<std::pair<int64_t, TileStats>> tiles;
    if (ArchiveStatus st = ReadTiles(src->key, kTileLevels[l], first, last, tiles); !st.ok())
      return st;
    if (!forward) std::reverse(tiles.begin(), tiles.end());
    for (const auto& [idx, t] : tiles) {
      // Tiles holding no time inside the span are skipped without being opened.
      if (t.last < span.from || t.first >= span.to) continue;
      const UtcMillis candidate = forward ? t.first : t.last;
      // A tile's own first (or, going backward, last) time inside the span is the answer, since
      // the tiles before it held none.
      if (span.Contains(candidate)) {
        at = candidate;
        hit = true;
        return {};
      }
      if (l == 0) {
        if (ArchiveStatus st = SlotSamples(idx, *src, samples); !st.ok()) return st;
        // Going backward, the slot's samples are tried newest first.
        if (!forward) std::reverse(samples.begin(), samples.end());
        for (const TrendSample& s : samples)
          if (span.Contains(s.time)) {
            at = s.time;
            hit = true;
            return {};
          }
        // A finest tile with no sample inside the span passes the search to the next tile.
        continue;
      }
      // The search descends into the tile's children and stops at the first hit or error.
      if (ArchiveStatus st =
              edge(l - 1, idx << kTileFanOutBits, (idx << kTileFanOutBits) + 15, forward, at, hit);
          !st.ok() || hit)
        return st;
    }
    return {};
  };
  // The search starts at the coarsest level.
  const int top = kLevelCount - 1;
  const int bits = kTileLevels[top];
  if (ArchiveStatus st = edge(top, span.from >> bits, (span.to - 1) >> bits, true, out.from, found);
      !st.ok() || !found)
    return st;
  bool last = false;
  return edge(top, span.from >> bits, (span.to - 1) >> bits, false, out.to, last);
}

}  // namespace vorna3
