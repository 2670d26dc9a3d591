// Passes cut anew from the frames, and runs taken back.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "archive/chunk_codec.h"
#include "archive/sqlite_archive.h"

namespace vorna3 {

namespace {

// Bit i is bit i%8 of byte i/8, counted from the least significant bit. For example, i = 10 reads
// bit 2 of byte 1. An index past the end of the bitmap reads as unset, so an empty or short bitmap
// marks nothing beyond its bytes.
bool BitSet(std::span<const uint8_t> bitmap, uint32_t i) {
  return i / 8 < bitmap.size() && (bitmap[i / 8] >> (i % 8) & 1);
}

// Copies a decoded chunk frame into FrameBatch::Frame's field order, with raws becoming a span of
// rawCount values, so that EncodeFrame can write it into a rewritten chunk.
FrameBatch::Frame AsBatchFrame(const ChunkFrame& f) {
  return {f.time,    f.estimatedTime, f.command, f.telemetry,         f.keptValues,
          f.payload, f.messageId,     f.bytes,   {f.raws, f.rawCount}};
}

}  // namespace

// Gives each of the chunk's frames the distinct sources of the runs whose marks cover it. A mark
// whose frames column is null covers every frame; otherwise its bitmap picks the frames. The rows
// are gathered and the statement reset before any RunSource lookup, and sources are appended in
// run order.
ArchiveStatus SqliteArchive::MarksOf(int64_t chunk, uint32_t frames,
                                     std::vector<std::vector<int64_t>>& sourcesPerFrame) {
  // Every frame starts with an empty list, so a frame no mark covers ends with no sources, and
  // earlier contents are dropped.
  sourcesPerFrame.assign(frames, {});
  Stmt* s = db_.Prepare("SELECT run, frames FROM mark WHERE chunk=?1 ORDER BY run");
  if (!s) return Fail();
  s->Bind(1, chunk);
  int rc;
  struct Mark {
    RunId run;
    bool all;
    std::vector<uint8_t> bitmap;
  };
  std::vector<Mark> marks;
  while ((rc = s->Step()) == SQLITE_ROW) {
    const std::span<const uint8_t> b = s->Blob(1);
    marks.push_back({s->Int(0), s->IsNull(1), {b.begin(), b.end()}});
  }
  s->Reset();
  // Only SQLITE_DONE ends the row loop cleanly; any other code is a failed step.
  if (rc != SQLITE_DONE) return Fail(rc);
  for (const Mark& m : marks) {
    int64_t source = 0;
    if (ArchiveStatus st = RunSource(m.run, source); !st.ok()) return st;
    for (uint32_t i = 0; i < frames; ++i) {
      if (!m.all && !BitSet(m.bitmap, i)) continue;
      std::vector<int64_t>& list = sourcesPerFrame[i];
      // Two runs of the same source marking one frame add that source once.
      if (std::find(list.begin(), list.end(), source) == list.end()) list.push_back(source);
    }
  }
  return {};
}

// Frames in time order belong to one pass while each gap to the previous frame is at most
// passGapMs_. For example, with passGapMs_ = 60000, frames at 0, 50000 and 200000 give two passes,
// the first 0..50000 with 2 frames. Each pass counts its frames and telemetry frames and gathers
// the sources marking them. The span is first widened, and the widened span is handed back to the
// caller.
ArchiveStatus SqliteArchive::CutPasses(TimeSpan& span, std::vector<CutPass>& out) {
  out.clear();
  // Whole passes: frames of a pass that reaches into the span are cut again
  // with it.
  Stmt* reach = db_.Prepare(
      "SELECT min(first_ms), max(last_ms) FROM pass WHERE last_ms >= ?1 AND first_ms < ?2");
  if (!reach) return Fail();
  // Finds the outermost bounds of the stored passes that overlap the span.
  int rc = reach->Bind(1, span.from).Bind(2, span.to).Step();
  if (rc == SQLITE_ROW && !reach->IsNull(0)) {
    span.from = std::min(span.from, reach->Int(0));
    // last_ms is inclusive and span.to is exclusive, hence +1. For example, span [1000,2000) with
    // a stored pass 900..2100 becomes [900,2101).
    span.to = std::max(span.to, reach->Int(1) + 1);
  }
  reach->Reset();
  // An aggregate without GROUP BY always yields one row, with nulls when no pass matched, which
  // the IsNull check above handles. Anything but a row is therefore a failure.
  if (rc != SQLITE_ROW) return Fail(rc);

  // Per-chunk cache of each frame's source list, keyed by chunk id.
  std::unordered_map<int64_t, std::vector<std::vector<int64_t>>> sourcesOf;
  // The callback cannot return a status, so it stores its error here and returns false to stop
  // Scan. This is checked before Scan's own status.
  ArchiveStatus failed;
  CutPass* current = nullptr;
  ArchiveStatus st = Scan(span, [&](const ScanFrame& sf) {
    auto it = sourcesOf.find(sf.chunk);
    if (it == sourcesOf.end()) {
      // Once more than 256 chunks are cached the cache is emptied, which bounds memory on long
      // spans. A chunk met again afterwards is looked up anew.
      if (sourcesOf.size() > 256) sourcesOf.clear();
      Stmt* n = db_.Prepare("SELECT frames FROM chunk WHERE id=?1");
      if (!n) {
        failed = Fail();
        return false;
      }
      const int code = n->Bind(1, sf.chunk).Step();
      const auto frames = code == SQLITE_ROW ? static_cast<uint32_t>(n->Int(0)) : 0u;
      n->Reset();
      // A chunk that Scan delivered but whose row cannot be stepped to is a failure carrying that
      // step's code.
      if (code != SQLITE_ROW) {
        failed = Fail(code);
        return false;
      }
      it = sourcesOf.emplace(sf.chunk, std::vector<std::vector<int64_t>>()).first;
      if (ArchiveStatus m = MarksOf(sf.chunk, frames, it->second); !m.ok()) {
        failed = m;
        return false;
      }
    }
    const UtcMillis t = sf.frame->time;
    // A new pass starts on the first frame, or when the gap since the current pass's last frame
    // exceeds passGapMs_.
    if (!current || t - current->last > passGapMs_) {
      out.push_back({t, t, 0, 0, {}});
      // The pointer is taken after push_back, which may move the earlier passes.
      current = &out.back();
    }
    current->last = t;
    ++current->frames;
    if (sf.frame->telemetry) ++current->telemetry;
    // A frame index past the cached list, for a chunk whose frames column is below what was
    // decoded, adds no sources.
    if (sf.index < it->second.size())
      for (const int64_t s : it->second[sf.index])
        if (std::find(current->sources.begin(), current->sources.end(), s) ==
            current->sources.end())
          current->sources.push_back(s);
    return true;
  });
  if (!failed.ok()) return failed;
  // Each pass's sources end in ascending order.
  for (CutPass& p : out) std::sort(p.sources.begin(), p.sources.end());
  return st;
}

// Replaces the stored passes overlapping the span with freshly cut ones. The span is a copy, so
// CutPasses widens only this copy, and old passes are then looked up in the widened span. No
// transaction is opened here.
ArchiveStatus SqliteArchive::RecutPasses(TimeSpan span) {
  std::vector<CutPass> cut;
  if (ArchiveStatus st = CutPasses(span, cut); !st.ok()) return st;
  Stmt* old = db_.Prepare("SELECT id FROM pass WHERE last_ms >= ?1 AND first_ms < ?2");
  Stmt* drop = db_.Prepare("DELETE FROM pass WHERE id=?1");
  Stmt* dropSources = db_.Prepare("DELETE FROM pass_source WHERE pass=?1");
  Stmt* insert =
      db_.Prepare("INSERT INTO pass(first_ms, last_ms, frames, telemetry) VALUES(?1, ?2, ?3, ?4)");
  Stmt* addSource = db_.Prepare("INSERT INTO pass_source(pass, source) VALUES(?1, ?2)");
  if (!old || !drop || !dropSources || !insert || !addSource) return Fail();
  std::vector<int64_t> ids;
  int rc;
  old->Bind(1, span.from).Bind(2, span.to);
  while ((rc = old->Step()) == SQLITE_ROW) ids.push_back(old->Int(0));
  old->Reset();
  // Ids are collected and the select reset before any pass is deleted.
  if (rc != SQLITE_DONE) return Fail(rc);
  for (const int64_t id : ids)
    if (!Run(drop->Bind(1, id), &rc) || !Run(dropSources->Bind(1, id), &rc)) return Fail(rc);
  for (const CutPass& p : cut) {
    insert->Bind(1, p.first).Bind(2, p.last);
    insert->Bind(3, static_cast<int64_t>(p.frames)).Bind(4, static_cast<int64_t>(p.telemetry));
    if (!Run(*insert, &rc)) return Fail(rc);
    // The new pass's rowid becomes pass_source.pass for its sources.
    const int64_t id = sqlite3_last_insert_rowid(db_.Handle());
    for (const int64_t s : p.sources)
      if (!Run(addSource->Bind(1, id).Bind(2, s), &rc)) return Fail(rc);
  }
  return {};
}

// Inside one write transaction, removes the run's marks from every chunk it marked. Frames that no
// other run marks are cut out of the chunk, which is then rewritten or deleted, and the remaining
// marks are renumbered. Then the source's progress is restored, the run (and its source, if
// unused) is deleted, and passes and tiles are rebuilt over the touched slots before commit.
ArchiveStatus SqliteArchive::UndoRun(RunId run) {
  WriteTx tx(db_);
  if (!tx.Open()) return Fail();
  int64_t source = 0;
  // The source is fetched while the run row still exists.
  if (ArchiveStatus st = RunSource(run, source); !st.ok()) return st;
  int rc;

  std::vector<int64_t> touched;
  Stmt* marked = db_.Prepare("SELECT chunk FROM mark WHERE run=?1");
  if (!marked) return Fail();
  marked->Bind(1, run);
  while ((rc = marked->Step()) == SQLITE_ROW) touched.push_back(marked->Int(0));
  marked->Reset();
  if (rc != SQLITE_DONE) return Fail(rc);

  Stmt* chunkRow = db_.Prepare("SELECT slot, data FROM chunk WHERE id=?1");
  Stmt* others = db_.Prepare("SELECT run, frames FROM mark WHERE chunk=?1 AND run<>?2");
  Stmt* dropMark = db_.Prepare("DELETE FROM mark WHERE chunk=?1 AND run=?2");
  Stmt* dropChunk = db_.Prepare("DELETE FROM chunk WHERE id=?1");
  Stmt* rewrite = db_.Prepare("UPDATE chunk SET frames=?2, telemetry=?3, data=?4 WHERE id=?1");
  Stmt* remark = db_.Prepare("UPDATE mark SET frames=?3 WHERE chunk=?1 AND run=?2");
  if (!chunkRow || !others || !dropMark || !dropChunk || !rewrite || !remark) return Fail();
  // These track the range of touched slots. lastSlot stays -1 when the run marked no chunk, which
  // skips the recut and tile rebuild below.
  UtcMillis firstSlot = std::numeric_limits<UtcMillis>::max(), lastSlot = -1;
  for (const int64_t chunk : touched) {
    rc = chunkRow->Bind(1, chunk).Step();
    if (rc != SQLITE_ROW) {
      chunkRow->Reset();
      // A marked chunk with no row is reported as corruption rather than as a plain miss.
      return Fail(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
    }
    const UtcMillis slot = chunkRow->Int(0);
    const std::span<const uint8_t> data = chunkRow->Blob(1);
    // The blob is copied before Reset, since SQLite's blob pointer is valid only until the
    // statement is stepped or reset.
    const std::vector<uint8_t> blob(data.begin(), data.end());
    chunkRow->Reset();
    firstSlot = std::min(firstSlot, slot);
    lastSlot = std::max(lastSlot, slot);

    std::vector<ChunkFrame> frames;
    ChunkReader reader(blob, slot);
    for (ChunkFrame f; reader.Next(f);) frames.push_back(f);
    if (reader.Damaged()) return Damaged("chunk " + std::to_string(chunk) + " cannot be read");

    // The frames other runs have stay.
    struct Other {
      RunId run;
      bool all;
      std::vector<uint8_t> bitmap;
    };
    std::vector<Other> kept;
    others->Bind(1, chunk).Bind(2, run);
    while ((rc = others->Step()) == SQLITE_ROW) {
      const std::span<const uint8_t> b = others->Blob(1);
      kept.push_back({others->Int(0), others->IsNull(1), {b.begin(), b.end()}});
    }
    others->Reset();
    if (rc != SQLITE_DONE) return Fail(rc);
    // This run's mark is dropped from the chunk whatever happens to its frames below.
    if (!Run(dropMark->Bind(1, chunk).Bind(2, run), &rc)) return Fail(rc);

    std::vector<bool> stays(frames.size(), false);
    for (const Other& o : kept)
      for (uint32_t i = 0; i < frames.size(); ++i)
        stays[i] = stays[i] || o.all || BitSet(o.bitmap, i);
    const size_t staying = static_cast<size_t>(std::count(stays.begin(), stays.end(), true));
    // Every frame still marked leaves the chunk unchanged. No frame marked deletes the chunk.
    if (staying == frames.size()) continue;
    if (staying == 0) {
      if (!Run(dropChunk->Bind(1, chunk), &rc)) return Fail(rc);
      continue;
    }
    std::vector<uint8_t> out;
    std::vector<uint32_t> newIndex(frames.size(), 0);
    int64_t count = 0, telemetry = 0;
    for (uint32_t i = 0; i < frames.size(); ++i) {
      if (!stays[i]) continue;
      // Maps an old frame index to its position in the rewritten chunk. For example, stays
      // {1,0,1,1} gives new indexes 0, 1 and 2 for old frames 0, 2 and 3, and count 3.
      newIndex[i] = static_cast<uint32_t>(count++);
      if (frames[i].telemetry) ++telemetry;
      EncodeFrame(out, slot, AsBatchFrame(frames[i]));
    }
    // The chunk's frame and telemetry counts are updated together with its data.
    if (!Run(rewrite->Bind(1, chunk).Bind(2, count).Bind(3, telemetry).BindBlob(4, out), &rc))
      return Fail(rc);
    for (const Other& o : kept) {
      // No other mark has all of them, or every frame would stay.
      std::vector<uint8_t> bitmap((static_cast<size_t>(count) + 7) / 8, 0);
      // Bits move from old positions to new ones, and frames cut out of the chunk drop out. The
      // bitmap holds count bits rounded up to bytes: 3 frames need 1 byte, 9 frames need 2.
      for (uint32_t i = 0; i < frames.size(); ++i)
        if (stays[i] && BitSet(o.bitmap, i))
          bitmap[newIndex[i] / 8] |= static_cast<uint8_t>(1u << (newIndex[i] % 8));
      if (!Run(remark->Bind(1, chunk).Bind(2, o.run).BindBlob(3, bitmap), &rc)) return Fail(rc);
    }
  }

  // The source's progress as it was, and the run gone (with its source, if
  // no other run ever read it).
  Stmt* before = db_.Prepare(
      "UPDATE source SET frames_done=(SELECT frames_done_before FROM run WHERE id=?2), "
      "complete=(SELECT complete_before FROM run WHERE id=?2) WHERE id=?1");
  Stmt* dropRun = db_.Prepare("DELETE FROM run WHERE id=?1");
  Stmt* dropSource = db_.Prepare(
      "DELETE FROM source WHERE id=?1 AND NOT EXISTS (SELECT 1 FROM run WHERE source=?1)");
  if (!before || !dropRun || !dropSource) return Fail();
  // The progress update reads the run row, so it must precede dropRun. dropSource comes after
  // dropRun so that NOT EXISTS no longer sees this run.
  if (!Run(before->Bind(1, source).Bind(2, run), &rc) || !Run(dropRun->Bind(1, run), &rc) ||
      !Run(dropSource->Bind(1, source), &rc))
    return Fail(rc);

  if (lastSlot >= 0) {
    // The span covers whole slots, from the first touched slot to the start of the slot after the
    // last. For example, slots 5..7 give [SlotStart(5), SlotStart(8)).
    if (ArchiveStatus st = RecutPasses({SlotStart(firstSlot), SlotStart(lastSlot + 1)}); !st.ok())
      return st;
    if (ArchiveStatus st = RebuildTiles(firstSlot, lastSlot); !st.ok()) return st;
  }
  if (!tx.Commit()) return Fail();
  // The cached source of the run is forgotten only once the commit has succeeded.
  runSource_.erase(run);
  return {};
}

}  // namespace vorna3
