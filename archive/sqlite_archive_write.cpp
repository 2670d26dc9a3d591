// Writing: runs, batches of frames with their duplicates decided, passes
// merged, and runs taken back.
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <set>
#include <string_view>

#include "archive/chunk_codec.h"
#include "archive/frame_batch.h"
#include "archive/sqlite_archive.h"

namespace vorna3 {

namespace {

// Find compares with strict bounds, so a frame exactly 60000 ms from an equal archived one counts
// as new.
constexpr UtcMillis kSameFrameMillis = 60000;  // equal bytes closer than this: one frame
// A slot with more new frames than this is written as several chunks: 5000 frames in one slot give
// chunks of 4096 and 904.
constexpr size_t kChunkFrames = 4096;          // at most, so that a chunk stays small

// Equal bytes always give equal hashes, but different bytes may collide, so Find still compares
// the bytes themselves.
uint64_t HashBytes(std::span<const uint8_t> b) {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// Frames already archived near the batch's, and the batch's new ones, found
// by their bytes.
class KnownFrames {
 public:
  // An open hash table whose chains live in vectors: index is the frame's place in its chunk, and
  // next links to the entry Insert found at the head of the same bucket.
  struct Entry {
    uint64_t hash;
    UtcMillis time;
    std::span<const uint8_t> bytes;
    int64_t chunk;  // -1: new in this batch
    uint32_t index;
    uint32_t next;
  };
  // Must come before any Insert, since the bucket mask needs heads_ to be non-empty. It picks a
  // power of two of at least 16 and at least 2n (n=10 gives 32), so `hash & (size-1)` selects a
  // bucket. Reserving n entries means inserting no more than n never moves entries_, so pointers
  // returned by Find stay valid.
  void Reserve(size_t n) {
    size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    heads_.assign(cap, kNone);
    entries_.reserve(n);
  }
  void Insert(const Entry& e) {
    const size_t h = e.hash & (heads_.size() - 1);
    entries_.push_back(e);
    // Insert prepends, so each chain is walked newest first.
    entries_.back().next = heads_[h];
    heads_[h] = static_cast<uint32_t>(entries_.size() - 1);
  }
  // The frame archived with these bytes less than 60 s from `t`.
  const Entry* Find(uint64_t hash, UtcMillis t, std::span<const uint8_t> bytes) const {
    // Entries inserted from the current batch are found too, so equal frames within one batch
    // collapse onto the first of them.
    for (uint32_t i = heads_[hash & (heads_.size() - 1)]; i != kNone; i = entries_[i].next) {
      const Entry& e = entries_[i];
      if (e.hash == hash && e.time > t - kSameFrameMillis && e.time < t + kSameFrameMillis &&
          std::equal(e.bytes.begin(), e.bytes.end(), bytes.begin(), bytes.end()))
        return &e;
    }
    return nullptr;
  }

 private:
  // Ends a chain; heads_ starts out filled with it.
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  std::vector<uint32_t> heads_;
  std::vector<Entry> entries_;
};

// Bit i sits in byte i/8 at bit i%8, lowest bit first, and indexes at or past `frames` are
// dropped. For example, frames=10 gives 2 bytes, and index 9 sets 0x02 in the second byte.
std::vector<uint8_t> Bitmap(std::span<const uint32_t> indexes, uint32_t frames) {
  std::vector<uint8_t> b((frames + 7) / 8, 0);
  for (const uint32_t i : indexes)
    if (i < frames) b[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  return b;
}

// Runs of times with no gap longer than `gap`.
template <class Time>
void CutRuns(std::vector<Time>& times, int64_t gap,
             const std::function<void(size_t, size_t)>& run) {
  // Sorts with Time's operator<, so that operator must order by the time member.
  if (!std::is_sorted(times.begin(), times.end())) std::sort(times.begin(), times.end());
  size_t begin = 0;
  // The loop runs up to size() inclusive so the last run is closed, and each run is reported as
  // the half-open range [begin, i). With gap 5000 and times 0, 3000, 10000 the runs are [0,2) and
  // [2,3); empty times give no call.
  for (size_t i = 1; i <= times.size(); ++i)
    if (i == times.size() || times[i].time - times[i - 1].time > gap) {
      if (i > begin) run(begin, i);
      begin = i;
    }
}

}  // namespace

// A span of frame times with its frame and telemetry counts, the same fields a pass row stores.
struct SqliteArchive::PassRun {
  UtcMillis first, last;
  uint64_t frames, telemetry;
};

// Serves the answer from runSource_ when cached. Otherwise it reads the run row and caches only a
// found source, so an unknown run is queried again next time.
ArchiveStatus SqliteArchive::RunSource(RunId run, int64_t& source) {
  if (auto it = runSource_.find(run); it != runSource_.end()) {
    source = it->second;
    return {};
  }
  Stmt* s = db_.Prepare("SELECT source FROM run WHERE id=?1");
  if (!s) return Fail();
  const int rc = s->Bind(1, run).Step();
  if (rc == SQLITE_ROW) source = s->Int(0);
  // Reset comes before rc is judged, so the shared statement is left ready whatever the outcome.
  s->Reset();
  if (rc == SQLITE_DONE)
    return {ArchiveFault::Failed,
            "the archive " + db_.Path() + " has no run " + std::to_string(run)};
  if (rc != SQLITE_ROW) return Fail(rc);
  runSource_[run] = source;
  return {};
}

// Finds or makes the source row and records a new run, all in one write transaction. A source
// whose fingerprint matches keeps its progress; otherwise progress is cleared and the estimated
// time comes from the file's modification time.
ArchiveStatus SqliteArchive::BeginRun(const SourceInfo& src, const SourceFingerprint& fp,
                                      RunStart& out) {
  out = {};
  WriteTx tx(db_);
  if (!tx.Open()) return Fail();
  Stmt* find = db_.Prepare(
      "SELECT id, frames_done, complete, size, head_hash, estimated_time FROM source "
      "WHERE kind=?1 AND path=?2");
  if (!find) return Fail();
  int rc = find->Bind(1, static_cast<int64_t>(src.kind)).Bind(2, src.path).Step();
  int64_t source = 0;
  if (rc == SQLITE_ROW) {
    source = find->Int(0);
    const auto size = static_cast<uint64_t>(find->Int(3));
    const auto head = static_cast<uint64_t>(find->Int(4));
    // The same file: as large or larger (a capture grows), with the same first
    // bytes. A file smaller than those bytes must be unchanged.
    const bool same =
        fp.headHash == head && (size >= kFingerprintHeadBytes ? fp.size >= size : fp.size == size);
    if (same) {
      out.framesDone = static_cast<uint64_t>(find->Int(1));
      // A grown file is resumed but not complete, since it holds frames beyond those already done.
      out.complete = find->Int(2) != 0 && fp.size == size;
      out.estimatedTime = find->Int(5);
    } else {
      // A changed file keeps framesDone 0 and complete false from out = {}, so the update below
      // restarts its progress.
      out.estimatedTime = fp.modified;
    }
  }
  find->Reset();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
  if (rc == SQLITE_DONE) {
    out.estimatedTime = fp.modified;
    Stmt* add = db_.Prepare(
        "INSERT INTO source(kind, path, label, size, head_hash, estimated_time) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    if (!add) return Fail();
    add->Bind(1, static_cast<int64_t>(src.kind)).Bind(2, src.path).Bind(3, src.label);
    add->Bind(4, static_cast<int64_t>(fp.size)).Bind(5, static_cast<int64_t>(fp.headHash));
    if (!Run(add->Bind(6, fp.modified), &rc)) return Fail(rc);
    // The id of the source row just inserted.
    source = sqlite3_last_insert_rowid(db_.Handle());
  } else {
    Stmt* update = db_.Prepare(
        "UPDATE source SET label=?2, size=?3, head_hash=?4, estimated_time=?5, frames_done=?6, "
        "complete=?7 WHERE id=?1");
    if (!update) return Fail();
    update->Bind(1, source).Bind(2, src.label).Bind(3, static_cast<int64_t>(fp.size));
    update->Bind(4, static_cast<int64_t>(fp.headHash)).Bind(5, out.estimatedTime);
    update->Bind(6, static_cast<int64_t>(out.framesDone)).Bind(7, out.complete ? 1 : 0);
    if (!Run(*update, &rc)) return Fail(rc);
  }
  Stmt* run = db_.Prepare(
      "INSERT INTO run(source, begun, frames_done_before, complete_before) VALUES(?1, ?2, ?3, ?4)");
  if (!run) return Fail();
  // Milliseconds since the system clock's epoch.
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  run->Bind(1, source).Bind(2, now).Bind(3, static_cast<int64_t>(out.framesDone));
  if (!Run(run->Bind(4, out.complete ? 1 : 0), &rc)) return Fail(rc);
  out.run = sqlite3_last_insert_rowid(db_.Handle());
  if (!tx.Commit()) return Fail();
  // Cached only after the commit, so a rolled-back run never enters runSource_.
  runSource_[out.run] = source;
  return {};
}

// Sets complete on the run's source; the run row itself is left unchanged.
ArchiveStatus SqliteArchive::FinishRun(RunId run) {
  int64_t source = 0;
  WriteTx tx(db_);
  if (!tx.Open()) return Fail();
  if (ArchiveStatus st = RunSource(run, source); !st.ok()) return st;
  Stmt* s = db_.Prepare("UPDATE source SET complete=1 WHERE id=?1");
  int rc = 0;
  if (!s || !Run(s->Bind(1, source), &rc)) return Fail(rc);
  if (!tx.Commit()) return Fail();
  return {};
}

// Works inside one write transaction. It reads archived chunks near the batch, splits the batch
// into duplicates and new frames, and writes the new frames as chunks and tiles. It then marks
// archived duplicates as this run's, merges passes and stores framesDone. Any failure returns
// before the commit, and WriteTx rolls it all back.
ArchiveStatus SqliteArchive::Add(RunId run, const FrameBatch& batch, uint64_t framesDone,
                                 AddCounts& counts) {
  counts = {};
  WriteTx tx(db_);
  if (!tx.Open()) return Fail();
  int64_t source = 0;
  if (ArchiveStatus st = RunSource(run, source); !st.ok()) return st;
  int rc = 0;

  // The slots the batch's frames fall in, and those next to them: every
  // archived frame less than 60 s from a batch frame lies in them.
  std::vector<UtcMillis> slots;
  slots.reserve(batch.size());
  for (size_t i = 0; i < batch.size(); ++i) slots.push_back(SlotOf(batch[i].time));
  std::sort(slots.begin(), slots.end());
  // Sorted and made unique, so each slot's chunks are read once.
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());

  // Archived frames there.
  std::deque<std::vector<uint8_t>> blobs;
  struct Existing {
    int64_t chunk;
    uint32_t index;
    UtcMillis time;
    std::span<const uint8_t> bytes;
  };
  std::vector<Existing> existing;
  std::map<int64_t, uint32_t> chunkFrames;  // frames of each chunk read
  Stmt* chunks = db_.Prepare("SELECT id, slot, data FROM chunk WHERE slot BETWEEN ?1 AND ?2");
  if (!chunks) return Fail();
  // Neighbouring ranges merge into one query. With slots 10, 11, 15: slot 10 gives [9,11], slot 11
  // widens it to [9,12] because 10 ≤ 12, and slot 15 starts [14,16] because 14 > 13.
  for (size_t i = 0; i < slots.size();) {
    const UtcMillis lo = slots[i] - 1;
    UtcMillis hi = slots[i] + 1;
    while (++i < slots.size() && slots[i] - 1 <= hi + 1) hi = slots[i] + 1;
    chunks->Bind(1, lo).Bind(2, hi);
    while ((rc = chunks->Step()) == SQLITE_ROW) {
      const int64_t id = chunks->Int(0);
      const std::span<const uint8_t> data = chunks->Blob(2);
      blobs.emplace_back(data.begin(), data.end());
      // The reader is given the chunk's slot, the same value EncodeFrame received when the chunk
      // was written.
      ChunkReader reader(blobs.back(), chunks->Int(1));
      ChunkFrame f;
      uint32_t index = 0;
      while (reader.Next(f)) existing.push_back({id, index++, f.time, f.bytes});
      chunkFrames[id] = index;
      if (reader.Damaged()) {
        // Reset before returning so the shared statement is not left mid-query.
        chunks->Reset();
        return Damaged("chunk " + std::to_string(id) + " cannot be read");
      }
    }
    chunks->Reset();
    if (rc != SQLITE_DONE) return Fail(rc);
  }

  KnownFrames known;
  // existing plus batch bounds every Insert below, so entries_ never reallocates while Find's
  // pointers are in use.
  known.Reserve(existing.size() + batch.size());
  for (const Existing& e : existing)
    known.Insert({HashBytes(e.bytes), e.time, e.bytes, e.chunk, e.index, 0});

  // Each frame in the order the source holds it: the first of equal frames
  // less than 60 s apart is the one kept.
  struct Kept {
    UtcMillis slot;
    uint32_t frame;
  };
  std::vector<Kept> added;
  std::map<int64_t, std::vector<uint32_t>> marks;  // archived chunks this run also had frames of
  struct Timed {
    UtcMillis time;
    bool telemetry;
    bool operator<(const Timed& o) const { return time < o.time; }
  };
  std::vector<Timed> addedTimes, archivedTimes;
  for (size_t i = 0; i < batch.size(); ++i) {
    const FrameBatch::Frame f = batch[i];
    ++counts.frames;
    if (f.telemetry) ++counts.telemetryFrames;
    if (f.estimatedTime) ++counts.estimated;
    const uint64_t hash = HashBytes(f.bytes);
    if (const KnownFrames::Entry* e = known.Find(hash, f.time, f.bytes)) {
      ++counts.archived;
      // A chunk of -1 is an earlier frame of this batch: it is counted as archived with nothing to
      // mark. An archived match records its index in its chunk and its archived time for the
      // passes.
      if (e->chunk >= 0) {
        marks[e->chunk].push_back(e->index);
        archivedTimes.push_back({e->time, false});
      }
      continue;
    }
    ++counts.added;
    known.Insert({hash, f.time, f.bytes, -1, 0, 0});
    added.push_back({SlotOf(f.time), static_cast<uint32_t>(i)});
    addedTimes.push_back({f.time, f.telemetry});
  }

  const auto bySlot = [](const Kept& a, const Kept& b) { return a.slot < b.slot; };
  // stable_sort keeps batch order within a slot, which the chunks rely on; an already sorted batch
  // skips the sort.
  if (!std::is_sorted(added.begin(), added.end(), bySlot))
    std::stable_sort(added.begin(), added.end(), bySlot);

  // The new frames' values in the tiles.
  TileBuilder tiles;
  // Only kept frames reach the tiles, so a duplicate never adds its values twice.
  for (const Kept& k : added) tiles.AddFrame(batch[k.frame]);
  if (ArchiveStatus st = MergeTiles(tiles.Finish()); !st.ok()) return st;

  // New frames as chunks, slot by slot, each in the order received.
  Stmt* insertChunk =
      db_.Prepare("INSERT INTO chunk(slot, frames, telemetry, data) VALUES(?1, ?2, ?3, ?4)");
  // A NULL frames column marks every frame of the new chunk as this run's, which is how the check
  // below reads NULL.
  Stmt* insertMark = db_.Prepare("INSERT INTO mark(chunk, run, frames) VALUES(?1, ?2, NULL)");
  if (!insertChunk || !insertMark) return Fail();
  std::vector<uint8_t> blob;
  for (size_t i = 0; i < added.size();) {
    const UtcMillis slot = added[i].slot;
    blob.clear();
    int64_t frames = 0, telemetry = 0;
    // Stops at a slot change or at kChunkFrames; the rest of that slot starts a new chunk.
    for (; i < added.size() && added[i].slot == slot && frames < static_cast<int64_t>(kChunkFrames);
         ++i) {
      const FrameBatch::Frame f = batch[added[i].frame];
      EncodeFrame(blob, slot, f);
      ++frames;
      if (f.telemetry) ++telemetry;
    }
    // BindBlob does not copy, but Run resets the statement before blob is cleared for the next
    // chunk.
    insertChunk->Bind(1, slot).Bind(2, frames).Bind(3, telemetry).BindBlob(4, blob);
    if (!Run(*insertChunk, &rc)) return Fail(rc);
    const int64_t id = sqlite3_last_insert_rowid(db_.Handle());
    if (!Run(insertMark->Bind(1, id).Bind(2, run), &rc)) return Fail(rc);
  }

  // Archived frames this run also had: marked as its.
  Stmt* findMark = db_.Prepare("SELECT frames FROM mark WHERE chunk=?1 AND run=?2");
  Stmt* putMark = db_.Prepare(
      "INSERT INTO mark(chunk, run, frames) VALUES(?1, ?2, ?3) "
      "ON CONFLICT(chunk, run) DO UPDATE SET frames=excluded.frames");
  if (!findMark || !putMark) return Fail();
  // For each archived chunk the batch repeated, the new bits are ORed into any bitmap the run
  // already has. A NULL bitmap already covers all frames and is left as it is.
  for (auto& [chunk, indexes] : marks) {
    // Every chunk in marks was read above, so chunkFrames holds its frame count.
    const uint32_t frames = chunkFrames[chunk];
    rc = findMark->Bind(1, chunk).Bind(2, run).Step();
    std::vector<uint8_t> bitmap = Bitmap(indexes, frames);
    bool all = false;
    if (rc == SQLITE_ROW) {
      all = findMark->IsNull(0);
      // had is used before the Reset below, which would end its span.
      const std::span<const uint8_t> had = findMark->Blob(0);
      for (size_t k = 0; k < had.size() && k < bitmap.size(); ++k) bitmap[k] |= had[k];
    }
    findMark->Reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
    if (all) continue;
    if (!Run(putMark->Bind(1, chunk).Bind(2, run).BindBlob(3, bitmap), &rc)) return Fail(rc);
  }

  // Passes: the new frames merged in; this source added to the passes of
  // the frames it had that were archived already.
  std::vector<PassRun> runs;
  // CutRuns sorts addedTimes and cuts them where neighbours are more than passGapMs_ apart; each
  // run carries first, last and counts.
  CutRuns(addedTimes, passGapMs_, [&](size_t b, size_t e) {
    PassRun r{addedTimes[b].time, addedTimes[e - 1].time, e - b, 0};
    for (size_t k = b; k < e; ++k) r.telemetry += addedTimes[k].telemetry;
    runs.push_back(r);
  });
  if (ArchiveStatus st = MergePasses(runs, source); !st.ok()) return st;
  // Passes are merged first, so archived times can land in passes just grown. coveredTo skips
  // times inside the pass last matched: with a pass [1000,5000] and times 1200, 3000, 6000, only
  // 1200 and 6000 are queried.
  std::sort(archivedTimes.begin(), archivedTimes.end());
  UtcMillis coveredTo = std::numeric_limits<UtcMillis>::min();
  for (const Timed& t : archivedTimes) {
    if (t.time <= coveredTo) continue;
    if (ArchiveStatus st = AddPassSource(t.time, source, coveredTo); !st.ok()) return st;
  }

  // Written in the same transaction as the frames, so stored progress never runs ahead of them.
  Stmt* progress = db_.Prepare("UPDATE source SET frames_done=?2 WHERE id=?1");
  if (!progress || !Run(progress->Bind(1, source).Bind(2, static_cast<int64_t>(framesDone)), &rc))
    return Fail(rc);
  if (!tx.Commit()) return Fail();
  return {};
}

// For each run, collects the passes it reaches within passGapMs_, folds their span and counts into
// it, and stores the result as one pass. A single old pass is updated in place. None or several
// give a new row, with the old rows deleted and their sources carried over; this source is added
// in every case.
ArchiveStatus SqliteArchive::MergePasses(std::vector<PassRun>& runs, int64_t source) {
  Stmt* near = db_.Prepare(
      "SELECT id, first_ms, last_ms, frames, telemetry FROM pass WHERE first_ms <= ?1 "
      "ORDER BY first_ms DESC");
  Stmt* sourcesOf = db_.Prepare("SELECT source FROM pass_source WHERE pass=?1");
  Stmt* drop = db_.Prepare("DELETE FROM pass WHERE id=?1");
  Stmt* dropSources = db_.Prepare("DELETE FROM pass_source WHERE pass=?1");
  Stmt* update =
      db_.Prepare("UPDATE pass SET first_ms=?2, last_ms=?3, frames=?4, telemetry=?5 WHERE id=?1");
  Stmt* insert =
      db_.Prepare("INSERT INTO pass(first_ms, last_ms, frames, telemetry) VALUES(?1, ?2, ?3, ?4)");
  Stmt* addSource = db_.Prepare(
      "INSERT INTO pass_source(pass, source) VALUES(?1, ?2) ON CONFLICT(pass, source) DO NOTHING");
  if (!near || !sourcesOf || !drop || !dropSources || !update || !insert || !addSource)
    return Fail();
  int rc = 0;
  for (PassRun r : runs) {
    // The passes this run touches or comes within the gap of.
    struct Old {
      int64_t id;
      PassRun pass;
    };
    std::vector<Old> old;
    // For a run [10000,20000] with a gap of 5000, passes starting at or before 25000 are read
    // newest first until one ends before 5000.
    near->Bind(1, r.last + passGapMs_);
    while ((rc = near->Step()) == SQLITE_ROW) {
      if (near->Int(2) < r.first - passGapMs_) break;
      old.push_back({near->Int(0),
                     {near->Int(1), near->Int(2), static_cast<uint64_t>(near->Int(3)),
                      static_cast<uint64_t>(near->Int(4))}});
    }
    near->Reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
    std::set<int64_t> sources{source};
    for (const Old& o : old) {
      r.first = std::min(r.first, o.pass.first);
      r.last = std::max(r.last, o.pass.last);
      r.frames += o.pass.frames;
      r.telemetry += o.pass.telemetry;
    }
    int64_t id = 0;
    if (old.size() == 1) {
      // The common case (a pass goes on): the pass keeps its row.
      id = old[0].id;
      update->Bind(1, id).Bind(2, r.first).Bind(3, r.last);
      update->Bind(4, static_cast<int64_t>(r.frames)).Bind(5, static_cast<int64_t>(r.telemetry));
      if (!Run(*update, &rc)) return Fail(rc);
    } else {
      for (const Old& o : old) {
        sourcesOf->Bind(1, o.id);
        while ((rc = sourcesOf->Step()) == SQLITE_ROW) sources.insert(sourcesOf->Int(0));
        sourcesOf->Reset();
        if (rc != SQLITE_DONE) return Fail(rc);
        if (!Run(drop->Bind(1, o.id), &rc) || !Run(dropSources->Bind(1, o.id), &rc))
          return Fail(rc);
      }
      insert->Bind(1, r.first).Bind(2, r.last);
      insert->Bind(3, static_cast<int64_t>(r.frames)).Bind(4, static_cast<int64_t>(r.telemetry));
      if (!Run(*insert, &rc)) return Fail(rc);
      id = sqlite3_last_insert_rowid(db_.Handle());
    }
    // ON CONFLICT DO NOTHING makes re-adding a source that is already linked a no-op.
    for (const int64_t s : sources)
      if (!Run(addSource->Bind(1, id).Bind(2, s), &rc)) return Fail(rc);
  }
  return {};
}

// Links `source` to the latest pass starting at or before t when that pass reaches t, and sets
// coveredTo to the pass's end. Otherwise it sets coveredTo to t, so later equal times are skipped
// without a query.
ArchiveStatus SqliteArchive::AddPassSource(UtcMillis t, int64_t source, UtcMillis& coveredTo) {
  Stmt* find = db_.Prepare(
      "SELECT id, last_ms FROM pass WHERE first_ms <= ?1 ORDER BY first_ms DESC LIMIT 1");
  Stmt* add = db_.Prepare(
      "INSERT INTO pass_source(pass, source) VALUES(?1, ?2) ON CONFLICT(pass, source) DO NOTHING");
  if (!find || !add) return Fail();
  int rc = find->Bind(1, t).Step();
  int64_t pass = -1;
  if (rc == SQLITE_ROW && find->Int(1) >= t) {
    pass = find->Int(0);
    coveredTo = find->Int(1);
  }
  find->Reset();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
  if (pass < 0) {
    coveredTo = t;
    return {};
  }
  if (!Run(add->Bind(1, pass).Bind(2, source), &rc)) return Fail(rc);
  return {};
}

}  // namespace vorna3
