// The archive in one SQLite file (WAL mode, one transaction per batch). The
// schema carries its version in PRAGMA user_version and this program's mark
// in PRAGMA application_id:
//
//   source(id, kind, path, label, frames_done, complete, size, head_hash, estimated_time)
//   run(id, source, begun, frames_done_before, complete_before)  one import of a source
//   chunk(id, slot, frames, telemetry, data)     frames of one run in one slot (chunk_codec.h)
//   mark(chunk, run, frames)                     which runs had which frames of a chunk
//                                                (frames NULL: all; else a bitmap)
//   pass(id, first_ms, last_ms, frames, telemetry), pass_source(pass, source)
//   tile(msg, level, idx, data)                  summaries of a message's values (tiles.h)
//   setting(name, value)                         the pass gap the passes are cut with
//   sent(team, location, chunk, pending, frames, at)   how far the frames went to each
//                                                team archive (made when first sending)
//
// A frame is in the archive while some run has it: a chunk's frames are
// those its marks name. Duplicates are decided inside the write transaction,
// which SQLite gives one writer at a time.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/cut_pass.h"
#include "archive/sqlite_db.h"
#include "archive/telemetry_values.h"
#include "archive/tiles.h"

namespace vorna3 {

struct ChunkFrame;

class SqliteArchive final : public Archive {
 public:
  static std::unique_ptr<Archive> Open(const std::string& path, const ArchiveOptions& options,
                                       ArchiveStatus& status);

  const std::string& Location() const override { return db_.Path(); }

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

  // What was sent to team archives (sqlite_archive_send.cpp).
  ArchiveStatus UnsentFrames(const std::string& team, const std::string& location, size_t maxFrames,
                             FrameBatch& out, int64_t& upTo) override;
  ArchiveStatus MarkSent(const std::string& team, int64_t upTo, uint64_t frames) override;
  ArchiveStatus Waiting(const std::string& team, const std::string& location,
                        uint64_t& frames) override;

  // The schema version this program writes.
  static constexpr int kVersion = 2;

 private:
  SqliteArchive() = default;
  ArchiveStatus Setup(const std::string& path, const ArchiveOptions& options);
  ArchiveStatus Create();
  ArchiveStatus Migrate(int from);
  ArchiveStatus Fail(int code = 0) const;
  ArchiveStatus Damaged(const std::string& what) const;

  // A frame in time order as a scan hands it over: its chunk, its place
  // there, and the frame itself.
  struct ScanFrame {
    int64_t chunk;
    uint32_t index;
    const ChunkFrame* frame;
  };
  // Every frame in `span` in time order (equal times: in the order they
  // were archived), slot by slot. `take` returns false to stop.
  ArchiveStatus Scan(TimeSpan span, const std::function<bool(const ScanFrame&)>& take);

  // Passes: new frames merged in, or cut anew over a span.
  struct PassRun;
  ArchiveStatus MergePasses(std::vector<PassRun>& runs, int64_t source);
  ArchiveStatus AddPassSource(UtcMillis t, int64_t source, UtcMillis& coveredTo);
  ArchiveStatus RecutPasses(TimeSpan span);
  // The passes the frames in `span` make (with their sources), computed from
  // the frames; `span` is widened to whole passes first.
  ArchiveStatus CutPasses(TimeSpan& span, std::vector<CutPass>& out);
  ArchiveStatus RunSource(RunId run, int64_t& source);
  ArchiveStatus MarksOf(int64_t chunk, uint32_t frames,
                        std::vector<std::vector<int64_t>>& sourcesPerFrame);

  // Tiles (tiles.h).
  ArchiveStatus ReadTiles(uint16_t message, int level, int64_t first, int64_t last,
                          std::vector<std::pair<int64_t, TileStats>>& out);
  // Adds `delta` to the tiles kept.
  ArchiveStatus MergeTiles(const std::vector<std::pair<TileKey, TileStats>>& delta);
  // Makes the tiles of the slots [firstSlot, lastSlot] (and every coarser
  // tile over them) anew from the frames.
  ArchiveStatus RebuildTiles(UtcMillis firstSlot, UtcMillis lastSlot);
  // The samples of a channel in one slot, in time order.
  ArchiveStatus SlotSamples(UtcMillis slot, const ChannelSource& source,
                            std::vector<TrendSample>& out);

  Db db_;
  ArchiveOptions options_;
  int64_t passGapMs_ = 15 * 60000;
  std::map<RunId, int64_t> runSource_;
};

}  // namespace vorna3
