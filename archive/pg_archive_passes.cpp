// Passes of the team archive cut anew from the frames, and runs taken back.
#include <algorithm>

#include "archive/chunk_codec.h"
#include "archive/pg_archive.h"
#include "archive/pg_schema.h"

namespace vorna3 {

// Collects the runs that had a frame in the inclusive range, either as the frame's own run or
// through frame_run. UNION drops repeats and ORDER BY 1 sorts them, so the previous sources are
// replaced by an ascending list of distinct sources.
ArchiveStatus PgArchive::PassSources(CutPass& pass) {
  PgParams p;
  p.Int8(pass.first).Int8(pass.last);
  const PgResult r = db_.Exec(
      "SELECT r.source FROM frame f JOIN run r ON r.id = f.run WHERE f.t BETWEEN $1 AND $2 "
      "UNION SELECT r.source FROM frame f JOIN frame_run fr ON fr.frame = f.id "
      "JOIN run r ON r.id = fr.run WHERE f.t BETWEEN $1 AND $2 ORDER BY 1",
      p);
  if (!r.ok()) return db_.Fail(r);
  pass.sources.clear();
  for (int i = 0; i < r.Rows(); ++i) pass.sources.push_back(r.Int(i, 0));
  return {};
}

// span is half-open and a pass's times are inclusive, hence the test last_ms >= from and the +1.
// For example, span [1000, 2000) and a stored pass 500..2500 widen the span to [500, 2501). The
// caller sees the widened span through the reference.
ArchiveStatus PgArchive::CutPasses(TimeSpan& span, std::vector<CutPass>& out) {
  out.clear();
  // Whole passes: frames of a pass that reaches into the span are cut again
  // with it.
  PgParams p;
  p.Int8(span.from).Int8(span.to);
  const PgResult reach = db_.Exec(
      "SELECT min(first_ms), max(last_ms) FROM pass WHERE last_ms >= $1 AND first_ms < $2", p);
  if (!reach.ok()) return db_.Fail(reach);
  if (!reach.IsNull(0, 0)) {
    span.from = std::min(span.from, reach.Int(0, 0));
    span.to = std::max(span.to, reach.Int(0, 1) + 1);
  }
  // Frames come in time order; a gap longer than passGapMs_ starts a new pass.
  ArchiveStatus st = Scan(span, -1, [&](const ChunkFrame& f) {
    if (out.empty() || f.time - out.back().last > passGapMs_)
      out.push_back({f.time, f.time, 0, 0, {}});
    out.back().last = f.time;
    ++out.back().frames;
    if (f.telemetry) ++out.back().telemetry;
    return true;
  });
  if (!st.ok()) return st;
  for (CutPass& pass : out)
    if (st = PassSources(pass); !st.ok()) return st;
  return {};
}

// Expects an open write transaction with Lock held, as UndoRun provides. The DELETE uses the same
// overlap test as the widening, so each stored pass whose frames were cut again is replaced by the
// new cut.
ArchiveStatus PgArchive::RecutPasses(TimeSpan span) {
  std::vector<CutPass> cut;
  if (ArchiveStatus st = CutPasses(span, cut); !st.ok()) return st;
  PgParams old;
  old.Int8(span.from).Int8(span.to);
  if (!db_.Exec("DELETE FROM pass WHERE last_ms >= $1 AND first_ms < $2", old).ok())
    return db_.Fail();
  for (const CutPass& c : cut) {
    PgParams pass;
    pass.Int8(c.first).Int8(c.last).Int8(static_cast<int64_t>(c.frames));
    pass.Int8(static_cast<int64_t>(c.telemetry));
    const PgResult made = db_.Exec(
        "INSERT INTO pass(first_ms, last_ms, frames, telemetry) VALUES($1, $2, $3, $4) "
        "RETURNING id",
        pass);
    if (!made.ok()) return db_.Fail(made);
    PgArray sources(kPgInt8);
    for (const int64_t s : c.sources) sources.Int8(s);
    PgParams add;
    add.Int8(made.Int(0, 0)).Array(sources);
    // An empty source list inserts no pass_source rows.
    if (!db_.Exec("INSERT INTO pass_source(pass, source) SELECT $1, unnest($2::int8[])", add).ok())
      return db_.Fail();
  }
  return {};
}

// One write transaction, with Lock taken before anything is read, so no other writer changes
// passes or tiles meanwhile.
ArchiveStatus PgArchive::UndoRun(RunId run) {
  PgTx tx(db_, PgTx::Kind::Write);
  if (!tx.Open()) return db_.Fail();
  if (ArchiveStatus st = Lock(); !st.ok()) return st;
  int64_t source = 0;
  if (ArchiveStatus st = RunSource(run, source); !st.ok()) return st;
  PgParams id;
  id.Int8(run);
  const PgResult span = db_.Exec("SELECT first_t, last_t FROM run WHERE id = $1", id);
  if (!span.ok()) return db_.Fail(span);
  // A run whose first_t is null added no frames, so the frame, pass and tile work is skipped for
  // it.
  const bool any = span.Rows() == 1 && !span.IsNull(0, 0);
  const UtcMillis first = any ? span.Int(0, 0) : 0, last = any ? span.Int(0, 1) : 0;
  if (any) {
    // The frames the run added that other runs also had go to the earliest
    // of those; the rest go, and so does every record of the run having one.
    PgParams p;
    p.Int8(run).Int8(first).Int8(last);
    // The order matters. Owners are moved first, to the lowest other run id that had the frame, so
    // those frames escape the final DELETE. Then the undone run's records go, together with
    // records that now repeat a frame's owner, and last the frames the run still owns.
    if (!db_.Exec("UPDATE frame f SET run = o.run FROM (SELECT fr.frame, min(fr.run) AS run "
                  "FROM frame_run fr JOIN frame g ON g.id = fr.frame WHERE g.run = $1 AND "
                  "g.t BETWEEN $2 AND $3 AND fr.run <> $1 GROUP BY fr.frame) o "
                  "WHERE f.id = o.frame",
                  p)
             .ok() ||
        !db_.Exec("DELETE FROM frame_run fr USING frame f WHERE fr.frame = f.id AND "
                  "f.t BETWEEN $2 AND $3 AND (fr.run = f.run OR fr.run = $1)",
                  p)
             .ok() ||
        !db_.Exec("DELETE FROM frame WHERE run = $1 AND t BETWEEN $2 AND $3", p).ok())
      return db_.Fail();
  }
  // The source's progress as it was, and the run gone (with its source, if
  // no other run ever read it).
  PgParams before;
  // This UPDATE reads the run's saved values, so it must come before the run's row is deleted.
  before.Int8(source).Int8(run);
  if (!db_.Exec("UPDATE source SET frames_done = r.frames_done_before, complete = "
                "r.complete_before FROM run r WHERE source.id = $1 AND r.id = $2",
                before)
           .ok() ||
      !db_.Exec("DELETE FROM run WHERE id = $1", id).ok())
    return db_.Fail();
  if (any) {
    // The pass span is half-open, hence last + 1; tiles are rebuilt over the slots from first to
    // last.
    if (ArchiveStatus st = RecutPasses({first, last + 1}); !st.ok()) return st;
    if (ArchiveStatus st = RebuildTiles(SlotOf(first), SlotOf(last)); !st.ok()) return st;
  }
  PgParams orphan;
  orphan.Int8(source);
  // The source goes only if no run names it any more.
  if (!db_.Exec("DELETE FROM source WHERE id = $1 AND NOT EXISTS (SELECT 1 FROM run WHERE "
                "source = $1)",
                orphan)
           .ok() ||
      !tx.Commit())
    return db_.Fail();
  // The cached run-to-source entry is dropped only after the commit succeeded.
  runSource_.erase(run);
  return {};
}

}  // namespace vorna3
