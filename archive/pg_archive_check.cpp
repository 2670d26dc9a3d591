// `check` of the team archive: the constraint that keeps a frame once is in
// force, then the archive's own invariants (every frame readable and had by
// a run, none twice, tiles and passes as the frames make them).
#include <deque>
#include <map>
#include <string_view>

#include "archive/archive_time.h"
#include "archive/check_problems.h"
#include "archive/chunk_codec.h"
#include "archive/pg_archive.h"
#include "archive/pg_frame.h"
#include "archive/telemetry_values.h"

namespace vorna3 {

namespace {

// The cursor loop below ends when a fetch returns fewer rows than this, so this count goes with
// the number written into its FETCH statement.
constexpr int kFetchRows = 4096;
// Treated as the coarsest level: frames are grouped by time >> kTopLevel, and each level's tiles
// in one such group are found by shifting by kTopLevel - level.
constexpr int kTopLevel = kTileLevels[std::size(kTileLevels) - 1];

// Frames of the last minute by their bytes: a frame equal to one of them
// less than 60 s before it is there twice.
class RecentFrames {
 public:
  // Calls must come in nondecreasing time order. Entries 60000 ms or older than t are dropped
  // first, and their index entry is found by pointer, since several entries can share bytes. For
  // example, equal bytes at 1000 and then at 61000 are not twice, because 1000 <= 61000 - 60000;
  // at 60999 they are.
  bool SeenWithin60s(UtcMillis t, std::span<const uint8_t> bytes) {
    while (!seen_.empty() && seen_.front().time <= t - 60000) {
      const auto range = byBytes_.equal_range(Key(seen_.front().bytes));
      for (auto it = range.first; it != range.second; ++it)
        if (it->second == &seen_.front()) {
          byBytes_.erase(it);
          break;
        }
      seen_.pop_front();
    }
    const bool twice = byBytes_.count(Key(bytes)) > 0;
    // A deque keeps its other elements in place on push_back and pop_front, so the pointers and
    // the string_view keys into each Seen's bytes stay valid until that Seen is popped.
    seen_.push_back({t, {bytes.begin(), bytes.end()}});
    byBytes_.emplace(Key(seen_.back().bytes), &seen_.back());
    return twice;
  }

 private:
  struct Seen {
    UtcMillis time;
    std::vector<uint8_t> bytes;
  };
  static std::string_view Key(std::span<const uint8_t> b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }
  std::deque<Seen> seen_;
  // The keys view bytes owned by seen_, so an entry must leave this map before its Seen is popped,
  // as the loop above does.
  std::multimap<std::string_view, const Seen*> byBytes_;
};

}  // namespace

// Runs in one read transaction, so the counts, frames, tiles and passes come from one snapshot.
// Problems go into out; a failing status is returned only when the database fails.
ArchiveStatus PgArchive::Check(CheckReport& out) {
  out = {};
  CheckProblems problems(out);
  PgTx tx(db_, PgTx::Kind::Read);
  if (!tx.Open()) return db_.Fail();
  // Exactly one validated exclusion constraint ('x') named frame_once on vorna3.frame is expected.
  const PgResult constraint = db_.Exec(
      "SELECT count(*) FROM pg_constraint WHERE conname = 'frame_once' AND "
      "conrelid = 'vorna3.frame'::regclass AND contype = 'x' AND convalidated");
  if (!constraint.ok()) return db_.Fail(constraint);
  if (constraint.Int(0, 0) != 1)
    problems.Add("database: the constraint that keeps a frame once (frame_once) is missing");
  // One row with three counts: frames whose run row is gone, frame_run rows naming a missing run,
  // and all stored tiles, which are compared at the end with the tiles the frames make.
  const PgResult orphans = db_.Exec(
      "SELECT (SELECT count(*) FROM frame f WHERE NOT EXISTS (SELECT 1 FROM run r WHERE "
      "r.id = f.run)), (SELECT count(*) FROM frame_run fr WHERE NOT EXISTS (SELECT 1 FROM run r "
      "WHERE r.id = fr.run)), (SELECT count(*) FROM tile)");
  if (!orphans.ok()) return db_.Fail(orphans);
  if (orphans.Int(0, 0))
    problems.Add(std::to_string(orphans.Int(0, 0)) + " frames are had by no run");
  if (orphans.Int(0, 1))
    problems.Add(std::to_string(orphans.Int(0, 1)) + " records name a run that is not there");
  const int64_t storedTiles = orphans.Int(0, 2);

  // Every frame in time order: readable, not twice, its tiles and passes.
  int64_t expectedTiles = 0;
  // expected holds the tiles made by the frames of the current top-level group, and top is that
  // group's index (-1 before the first frame).
  TileMap expected;
  int64_t top = -1;
  // Rolls the finest tiles up to every level, then reads each level's stored tiles inside the
  // group. With shift 4 and top 3, idx runs from 48 to 63. Stored tiles outside any group that has
  // frames are never read here, so only the total count at the end can catch them.
  const auto compareTiles = [&]() -> ArchiveStatus {
    if (top < 0) return {};
    RollUp(expected);
    expectedTiles += static_cast<int64_t>(expected.size());
    for (const int level : kTileLevels) {
      const int shift = kTopLevel - level;
      PgParams p;
      p.Int4(level).Int8(top << shift).Int8(((top + 1) << shift) - 1);
      const PgResult r =
          db_.Exec("SELECT msg, idx, data FROM tile WHERE level = $1 AND idx BETWEEN $2 AND $3", p);
      if (!r.ok()) return db_.Fail(r);
      for (int i = 0; i < r.Rows(); ++i) {
        const TileKey key{static_cast<uint16_t>(r.Int(i, 0)), level, r.Int(i, 1)};
        const std::string name = "tile " + std::to_string(key.message) + "/" +
                                 std::to_string(level) + "/" + std::to_string(key.idx);
        TileStats t;
        const auto e = expected.find(key);
        if (!DecodeTile(r.Bytes(i, 2), key, t))
          problems.Add(name + " cannot be read");
        else if (e == expected.end())
          problems.Add(name + " sums up frames that are not there");
        else if (!t.SameAs(e->second))
          problems.Add(name + " does not agree with its frames");
        // A matched key is erased even when the stored tile is unreadable or disagrees, so it is
        // not reported missing as well.
        if (e != expected.end()) expected.erase(e);
      }
    }
    for (const auto& [key, stats] : expected)
      problems.Add("tile " + std::to_string(key.message) + "/" + std::to_string(key.level) + "/" +
                   std::to_string(key.idx) + " is missing");
    expected.clear();
    return {};
  };

  std::vector<CutPass> cut;
  RecentFrames recent;
  // Same order as Scan (t, then id); the appended id lands in column 6.
  if (!db_.Run("DECLARE vorna3_check NO SCROLL CURSOR FOR SELECT " VORNA3_PG_FRAME_COLUMNS
               ", id FROM frame ORDER BY t, id"))
    return db_.Fail();
  ChunkFrame f;
  for (;;) {
    const PgResult rows = db_.Exec("FETCH 4096 FROM vorna3_check");
    if (!rows.ok()) return db_.Fail(rows);
    for (int i = 0; i < rows.Rows(); ++i) {
      ++out.framesChecked;
      const bool readable = ReadPgFrame(rows, i, f);
      // An unreadable frame still counts for duplicates, tiles and passes, using its raw time and
      // treated as a frame without telemetry.
      if (!readable) {
        problems.Add("frame " + std::to_string(rows.Int(i, 6)) + " cannot be read");
        f.time = rows.Int(i, 0);
        f.telemetry = false;
        f.message = nullptr;
      }
      // Duplicates are judged on the stored bytes (column 4), as the frame_once constraint
      // compares them.
      if (recent.SeenWithin60s(f.time, rows.Bytes(i, 4)))
        problems.Add("the frame at " + FormatUtcMillis(f.time) + " is archived twice (frame " +
                     std::to_string(rows.Int(i, 6)) + ")");
      // Frames come in time order, so each group is entered once and finished before the next one
      // starts.
      if ((f.time >> kTopLevel) != top) {
        if (ArchiveStatus st = compareTiles(); !st.ok()) return st;
        top = f.time >> kTopLevel;
      }
      AddToTiles(expected, f);
      // Passes are cut as CutPasses cuts them: a gap longer than passGapMs_ starts a new pass.
      // With 15 minutes, frames at 0 and 900000 share a pass; a frame at 900001 after one at 0
      // would not.
      if (cut.empty() || f.time - cut.back().last > passGapMs_)
        cut.push_back({f.time, f.time, 0, 0, {}});
      cut.back().last = f.time;
      ++cut.back().frames;
      if (f.telemetry) ++cut.back().telemetry;
    }
    // A short batch means the cursor is exhausted.
    if (rows.Rows() < kFetchRows) break;
  }
  if (!db_.Run("CLOSE vorna3_check")) return db_.Fail();
  // The last group has no frame after it to trigger its comparison.
  if (ArchiveStatus st = compareTiles(); !st.ok()) return st;
  // Only a surplus can be reported here.
  if (storedTiles > expectedTiles)
    problems.Add(std::to_string(storedTiles - expectedTiles) + " tiles lie outside the frames");

  // The passes, cut anew from the frames, are the ones kept.
  for (CutPass& c : cut)
    if (ArchiveStatus st = PassSources(c); !st.ok()) return st;
  // LEFT JOIN keeps a pass without sources as one row with a null source. The ordering keeps a
  // pass's rows together with sources ascending, as PassSources lists them.
  const PgResult kept = db_.Exec(
      "SELECT p.id, p.first_ms, p.last_ms, p.frames, p.telemetry, ps.source FROM pass p "
      "LEFT JOIN pass_source ps ON ps.pass = p.id ORDER BY p.first_ms, p.id, ps.source");
  if (!kept.ok()) return db_.Fail(kept);
  std::vector<CutPass> passes;
  int64_t last = -1;
  for (int i = 0; i < kept.Rows(); ++i) {
    // A new pass id starts a new entry.
    if (kept.Int(i, 0) != last) {
      last = kept.Int(i, 0);
      passes.push_back({kept.Int(i, 1),
                        kept.Int(i, 2),
                        static_cast<uint64_t>(kept.Int(i, 3)),
                        static_cast<uint64_t>(kept.Int(i, 4)),
                        {}});
    }
    if (!kept.IsNull(i, 5)) passes.back().sources.push_back(kept.Int(i, 5));
  }
  // Both lists are ordered by first time and hold ascending sources when they are compared.
  CheckPasses(cut, passes, problems);
  return {};
}

}  // namespace vorna3
