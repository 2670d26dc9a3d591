// The archive in a PostgreSQL database: a team archive that many stations
// write into at once. Its tables live in the schema "vorna3"; the version
// and the archive's id are in vorna3.archive:
//
//   archive(version, id, pass_gap_ms, made)      one row: what the database holds
//   source(id, kind, path, label, frames_done, complete, size, head_hash, estimated_time)
//   run(id, source, begun, frames_done_before, complete_before, first_t, last_t)
//   frame(id, t, bytes, h, command, flags, msg, raws, run)   one row per frame
//   frame_run(frame, run)                        other runs that had a frame
//   pass(id, first_ms, last_ms, frames, telemetry), pass_source(pass, source)
//   tile(msg, level, idx, data)                  summaries of a message's values (tiles.h)
//
// The same frame twice is one frame, and the database decides it: an
// exclusion constraint on frame refuses a second row with equal bytes whose
// reception time is less than 60 s from one already there (h, a digest of
// the bytes, orders the index; the bytes themselves are compared too).
// Writers insert with ON CONFLICT DO NOTHING and then look the winner up to
// record that they had it, so two stations writing the same frame at the
// same moment end with one frame that both had. Passes and tiles, which a
// batch reads and rewrites, are changed by one writer at a time (a lock
// taken after the frames are in, held to the commit).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/cut_pass.h"
#include "archive/pg_db.h"
#include "archive/tiles.h"

namespace vorna3 {

struct ChunkFrame;

class PgArchive final : public Archive {
 public:
  static std::unique_ptr<Archive> Open(const std::string& url, const ArchiveOptions& options,
                                       ArchiveStatus& status);

  const std::string& Location() const override { return db_.Location(); }
  std::string Identity() const override { return identity_; }

  ArchiveStatus BeginRun(const SourceInfo& source, const SourceFingerprint& fingerprint,
                         RunStart& out) override;
  ArchiveStatus Add(RunId run, const FrameBatch& batch, uint64_t framesDone,
                    AddCounts& counts) override;
  ArchiveStatus FinishRun(RunId run) override;
  ArchiveStatus UndoRun(RunId run) override;

  ArchiveStatus Passes(std::vector<PassInfo>& out) override;
  ArchiveStatus SampleSpan(int channel, TimeSpan span, TimeSpan& out, bool& found) override;
  ArchiveStatus Samples(int channel, TimeSpan span,
                        const std::function<bool(std::span<const TrendSample>)>& take) override;
  ArchiveStatus Buckets(int channel, TimeSpan span, int count, std::vector<Bucket>& out) override;
  ArchiveStatus Export(TimeSpan span, std::span<const int> channels,
                       const std::function<bool(const ExportRow&)>& take) override;
  ArchiveStatus Frames(TimeSpan span, const std::function<bool(const StoredFrame&)>& take) override;
  ArchiveStatus Summary(ArchiveSummary& out) override;
  ArchiveStatus Sources(std::vector<SourceProgress>& out) override;
  ArchiveStatus Check(CheckReport& out) override;

  // The schema version this program writes.
  static constexpr int kVersion = 1;

 private:
  PgArchive() = default;
  ArchiveStatus Setup(const std::string& url, const ArchiveOptions& options);
  ArchiveStatus Create();
  ArchiveStatus Damaged(const std::string& what) const;

  // Every frame in `span` (of the message with key `message` only, unless
  // -1) in time order, equal times in the order they were archived, inside
  // the transaction open. `take` returns false to stop.
  ArchiveStatus Scan(TimeSpan span, int message,
                     const std::function<bool(const ChunkFrame&)>& take);

  ArchiveStatus AddOnce(RunId run, const FrameBatch& batch, uint64_t framesDone, AddCounts& counts);
  ArchiveStatus RunSource(RunId run, int64_t& source);
  ArchiveStatus Lock();
  // Passes: new frames merged in, sources added, or cut anew over a span.
  struct PassRun {
    UtcMillis first, last;
    uint64_t frames, telemetry;
  };
  ArchiveStatus MergePasses(const std::vector<PassRun>& runs, int64_t source);
  ArchiveStatus AddPassSources(std::vector<UtcMillis>& times, int64_t source);
  // The passes the frames in `span` make, with their sources; `span` is
  // widened to whole passes first.
  ArchiveStatus CutPasses(TimeSpan& span, std::vector<CutPass>& out);
  ArchiveStatus PassSources(CutPass& pass);
  ArchiveStatus RecutPasses(TimeSpan span);

  // Tiles (tiles.h): read for some index ranges of one level, merged with
  // a batch's, made anew from the frames of a span of slots.
  ArchiveStatus ReadTiles(uint16_t message, int level,
                          const std::vector<std::pair<int64_t, int64_t>>& ranges,
                          std::vector<std::pair<int64_t, TileStats>>& out);
  ArchiveStatus MergeTiles(const std::vector<std::pair<TileKey, TileStats>>& delta);
  ArchiveStatus RebuildTiles(UtcMillis firstSlot, UtcMillis lastSlot);

  PgDb db_;
  ArchiveOptions options_;
  std::string identity_;
  int64_t passGapMs_ = 15 * 60000;
  std::map<RunId, int64_t> runSource_;
  int cursors_ = 0;  // cursors declared, for names of their own
};

}  // namespace vorna3
