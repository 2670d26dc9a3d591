// `check`: SQLite's integrity check, then the archive's own invariants.
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <string_view>

#include "archive/archive_time.h"
#include "archive/check_problems.h"
#include "archive/chunk_codec.h"
#include "archive/sqlite_archive.h"

namespace vorna3 {

namespace {

// Bit i is bit i%8 of byte i/8, least significant first: frame 10 is bit 2 of byte 1. Bits past
// the bitmap's end read as unset.
bool BitSet(std::span<const uint8_t> bitmap, uint32_t i) {
  return i / 8 < bitmap.size() && (bitmap[i / 8] >> (i % 8) & 1);
}

}  // namespace

// Damage goes into out through problems. A returned failure means only that a query could not run.
// The steps run in order: the integrity check, runs and marks, chunks in slot order, tiles, and
// passes.
ArchiveStatus SqliteArchive::Check(CheckReport& out) {
  out = {};
  CheckProblems problems(out);
  int rc;
  if (Stmt* s = db_.Prepare("PRAGMA integrity_check")) {
    while ((rc = s->Step()) == SQLITE_ROW) {
      const std::string line = s->Text(0);
      if (line != "ok") problems.Add("database: " + line);
    }
    s->Reset();
    if (rc != SQLITE_DONE) return Fail(rc);
  } else {
    return Fail();
  }
  if (!out.problems.empty()) return {};  // the rest would read damaged pages

  ReadTx tx(db_);

  // Runs and their sources, marks and their runs.
  std::map<RunId, int64_t> runs;
  // The LEFT JOIN keeps runs whose source row is gone, with source.id NULL. run.source is recorded
  // anyway so that marks can be matched to runs.
  if (Stmt* s = db_.Prepare("SELECT run.id, run.source, source.id FROM run LEFT JOIN source "
                            "ON source.id = run.source")) {
    while ((rc = s->Step()) == SQLITE_ROW) {
      runs[s->Int(0)] = s->Int(1);
      if (s->IsNull(2))
        problems.Add("run " + std::to_string(s->Int(0)) + " names a source that is not there");
    }
    s->Reset();
    if (rc != SQLITE_DONE) return Fail(rc);
  }
  struct Mark {
    RunId run;
    bool all;
    std::vector<uint8_t> bitmap;
  };
  std::map<int64_t, std::vector<Mark>> marks;
  if (Stmt* s = db_.Prepare("SELECT chunk, run, frames FROM mark")) {
    while ((rc = s->Step()) == SQLITE_ROW) {
      const std::span<const uint8_t> b = s->Blob(2);
      // A NULL frames column means the run has every frame of the chunk. Otherwise the blob is
      // copied as a bitmap.
      marks[s->Int(0)].push_back({s->Int(1), s->IsNull(2), {b.begin(), b.end()}});
      if (!runs.count(s->Int(1)))
        problems.Add("chunk " + std::to_string(s->Int(0)) +
                     " is marked by a run that is not there");
    }
    s->Reset();
    if (rc != SQLITE_DONE) return Fail(rc);
  }

  // Every chunk: readable, its counts right, every frame had by some run,
  // and no frame twice (equal bytes less than 60 s apart).
  struct Seen {
    UtcMillis time;
    std::vector<uint8_t> bytes;
  };
  // Keys are views into bytes owned by seen, so an entry must leave window before its Seen is
  // popped. deque::push_back keeps earlier elements' addresses, which these pointers depend on.
  std::multimap<std::string_view, const Seen*> window;  // the last two slots' frames by bytes
  std::deque<Seen> seen;
  std::deque<UtcMillis> seenSlot;
  Stmt* s = db_.Prepare("SELECT id, slot, frames, telemetry, data FROM chunk ORDER BY slot, id");
  if (!s) return Fail();
  while ((rc = s->Step()) == SQLITE_ROW) {
    const int64_t id = s->Int(0);
    const UtcMillis slot = s->Int(1);
    const std::string name = "chunk " + std::to_string(id);
    // Frames more than a slot before this one are too far away to matter.
    while (!seen.empty() && seenSlot.front() < slot - 1) {
      const Seen& old = seen.front();
      const std::string_view key(reinterpret_cast<const char*>(old.bytes.data()), old.bytes.size());
      // Several frames may share bytes, so only the entry pointing at this exact Seen is erased.
      for (auto [it, end] = window.equal_range(key); it != end; ++it)
        if (it->second == &old) {
          window.erase(it);
          break;
        }
      seen.pop_front();
      seenSlot.pop_front();
    }
    ChunkReader reader(s->Blob(4), slot);
    ChunkFrame f;
    uint32_t frames = 0, telemetry = 0;
    while (reader.Next(f)) {
      ++frames;
      if (f.telemetry) ++telemetry;
      const std::string_view key(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
      // Every windowed frame with equal bytes less than 60 s away, on either side, adds its own
      // problem line.
      for (auto [it, end] = window.equal_range(key); it != end; ++it)
        if (it->second->time > f.time - 60000 && it->second->time < f.time + 60000)
          problems.Add("the frame at " + FormatUtcMillis(f.time) + " is archived twice (" + name +
                       ")");
      // Added only after its own lookup, so a frame never matches itself.
      seen.push_back({f.time, {f.bytes.begin(), f.bytes.end()}});
      seenSlot.push_back(slot);
      const std::vector<uint8_t>& kept = seen.back().bytes;
      window.emplace(std::string_view(reinterpret_cast<const char*>(kept.data()), kept.size()),
                     &seen.back());
    }
    // Counts the frames read before the reader stopped, including those of a damaged chunk.
    out.framesChecked += frames;
    if (reader.Damaged()) problems.Add(name + " cannot be read");
    if (frames != s->Int(2) || telemetry != s->Int(3))
      problems.Add(name + " holds " + std::to_string(frames) + " frames, " +
                   std::to_string(telemetry) + " telemetry, not the " + std::to_string(s->Int(2)) +
                   " and " + std::to_string(s->Int(3)) + " it says");
    const auto m = marks.find(id);
    // A chunk with no marks gets one problem line, and its frame-by-frame check is skipped.
    if (m == marks.end()) {
      problems.Add(name + " is had by no run");
      continue;
    }
    // Only the first frame that no run has is reported, then the loop stops.
    for (uint32_t i = 0; i < frames; ++i) {
      const bool had = std::any_of(m->second.begin(), m->second.end(),
                                   [&](const Mark& k) { return k.all || BitSet(k.bitmap, i); });
      if (!had) {
        problems.Add(name + ": frame " + std::to_string(i) + " is had by no run");
        break;
      }
    }
    // Each matched entry is erased, so what remains in marks names chunks that were never seen.
    marks.erase(m);
  }
  s->Reset();
  if (rc != SQLITE_DONE) return Fail(rc);
  for (const auto& [chunk, list] : marks)
    problems.Add("marks name chunk " + std::to_string(chunk) + ", which is not there");

  // The tiles, made anew from the frames, are the ones kept: one span of the
  // coarsest tiles at a time.
  if (Stmt* range = db_.Prepare("SELECT min(slot), max(slot) FROM chunk")) {
    rc = range->Step();
    const bool any = rc == SQLITE_ROW && !range->IsNull(0);
    // top is the last entry of kTileLevels, used as the coarsest level. Shifting a slot right by
    // top - kFinestTileLevel gives the coarsest tile holding it.
    const int top = kTileLevels[std::size(kTileLevels) - 1];
    const int64_t first = any ? range->Int(0) >> (top - kFinestTileLevel) : 0;
    // With no chunks, first is 0 and last is -1. The loop then never runs, and only the stored
    // count is compared.
    const int64_t last = any ? range->Int(1) >> (top - kFinestTileLevel) : -1;
    range->Reset();
    if (rc != SQLITE_ROW) return Fail(rc);
    // Tiles beyond the frames are caught by the counts below.
    Stmt* count = db_.Prepare("SELECT count(*) FROM tile");
    Stmt* stored =
        db_.Prepare("SELECT msg, idx, data FROM tile WHERE level=?1 AND idx BETWEEN ?2 AND ?3");
    if (!count || !stored) return Fail();
    rc = count->Step();
    const int64_t storedTotal = rc == SQLITE_ROW ? count->Int(0) : 0;
    count->Reset();
    if (rc != SQLITE_ROW) return Fail(rc);
    int64_t expectedTotal = 0;
    for (int64_t idx = first; idx <= last; ++idx) {
      TileMap expected;
      // Each coarsest tile's time span is scanned once, and the expected tiles of every level are
      // summed from its frames.
      ArchiveStatus st = Scan({idx << top, (idx + 1) << top}, [&](const ScanFrame& sf) {
        AddToTiles(expected, *sf.frame);
        return true;
      });
      if (!st.ok()) return st;
      RollUp(expected);
      expectedTotal += static_cast<int64_t>(expected.size());
      for (const int level : kTileLevels) {
        // At level L, coarsest tile idx covers indices idx << (top - L) through ((idx + 1) << (top
        // - L)) - 1. With a shift of 3, tile 5 covers 40 to 47.
        const int shift = top - level;
        stored->Bind(1, level).Bind(2, idx << shift).Bind(3, ((idx + 1) << shift) - 1);
        while ((rc = stored->Step()) == SQLITE_ROW) {
          const TileKey key{static_cast<uint16_t>(stored->Int(0)), level, stored->Int(1)};
          const std::string name = "tile " + std::to_string(key.message) + "/" +
                                   std::to_string(level) + "/" + std::to_string(key.idx);
          TileStats t;
          const auto e = expected.find(key);
          if (!DecodeTile(stored->Blob(2), key, t))
            problems.Add(name + " cannot be read");
          else if (e == expected.end())
            problems.Add(name + " sums up frames that are not there");
          else if (!t.SameAs(e->second))
            problems.Add(name + " does not agree with its frames");
          // Matched tiles leave expected, so whatever remains afterwards has frames but no stored
          // tile.
          if (e != expected.end()) expected.erase(e);
        }
        stored->Reset();
        if (rc != SQLITE_DONE) return Fail(rc);
      }
      for (const auto& [key, stats] : expected)
        problems.Add("tile " + std::to_string(key.message) + "/" + std::to_string(key.level) + "/" +
                     std::to_string(key.idx) + " is missing");
    }
    // Stored tiles outside the scanned spans are never read one by one. Only the surplus of the
    // stored total over the expected total shows them.
    if (storedTotal > expectedTotal)
      problems.Add(std::to_string(storedTotal - expectedTotal) + " tiles lie outside the frames");
  } else {
    return Fail();
  }

  // The passes, cut anew from the frames, are the ones kept.
  TimeSpan all = kWholeMission;
  std::vector<CutPass> cut;
  // CutPasses may widen its span, so it gets a copy of kWholeMission.
  if (ArchiveStatus st = CutPasses(all, cut); !st.ok()) return st;
  std::vector<CutPass> kept;
  if (Stmt* p = db_.Prepare("SELECT id, first_ms, last_ms, frames, telemetry FROM pass "
                            "ORDER BY first_ms")) {
    Stmt* ps = db_.Prepare("SELECT source FROM pass_source WHERE pass=?1 ORDER BY source");
    if (!ps) return Fail();
    // The kept passes are read in first_ms order, each with its sources sorted by id, and then
    // given to CheckPasses beside the cut ones.
    while ((rc = p->Step()) == SQLITE_ROW) {
      CutPass c{p->Int(1),
                p->Int(2),
                static_cast<uint64_t>(p->Int(3)),
                static_cast<uint64_t>(p->Int(4)),
                {}};
      ps->Bind(1, p->Int(0));
      int prc;
      while ((prc = ps->Step()) == SQLITE_ROW) c.sources.push_back(ps->Int(0));
      ps->Reset();
      if (prc != SQLITE_DONE) return Fail(prc);
      kept.push_back(std::move(c));
    }
    p->Reset();
    if (rc != SQLITE_DONE) return Fail(rc);
  }
  CheckPasses(cut, kept, problems);
  return {};
}

}  // namespace vorna3
