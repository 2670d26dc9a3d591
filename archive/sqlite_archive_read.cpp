// Reading: frames in time order slot by slot, and the samples, buckets,
// export rows and frames made from them.
#include <algorithm>
#include <deque>

#include "archive/archive_time.h"
#include "archive/chunk_codec.h"
#include "archive/scan_readers.h"
#include "archive/sqlite_archive.h"
#include "archive/telemetry_values.h"

namespace vorna3 {

namespace {

// The span clamped to the times the archive keeps.
TimeSpan Clamped(TimeSpan span) {
  span.from = std::max(span.from, kEarliestTime);
  // kLatestTime stays inside because span.to is exclusive.
  span.to = std::min(span.to, kLatestTime + 1);
  return span;
}

}  // namespace

// Calls take for each frame in the span in time order, with the frame's chunk id and its index in
// that chunk, and stops once take returns false. Chunks are loaded slot by slot, and each slot's
// frames are stable-sorted by time, so ties keep chunk-id order and then decode order. The blob
// copies stay in the deque, whose emplace_back leaves stored elements in place, until the slot is
// flushed.
ArchiveStatus SqliteArchive::Scan(TimeSpan span,
                                  const std::function<bool(const ScanFrame&)>& take) {
  span = Clamped(span);
  if (span.from >= span.to) return {};
  Stmt* s = db_.Prepare(
      "SELECT id, slot, data FROM chunk WHERE slot BETWEEN ?1 AND ?2 ORDER BY slot, id");
  if (!s) return Fail();
  // The last slot is that of span.to - 1, since span.to is exclusive.
  s->Bind(1, SlotOf(span.from)).Bind(2, SlotOf(span.to - 1));

  // One slot at a time: its chunks' frames ordered by time, then by the
  // order they were archived.
  std::deque<std::vector<uint8_t>> blobs;
  std::vector<ChunkFrame> frames;
  std::vector<std::pair<int64_t, uint32_t>> where;
  std::vector<uint32_t> order;
  bool go = true;
  const auto flush = [&] {
    order.resize(frames.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return frames[a].time < frames[b].time; });
    for (const uint32_t i : order) {
      // The first and last slots may hold frames outside the span.
      if (!span.Contains(frames[i].time)) continue;
      if (!take({where[i].first, where[i].second, &frames[i]})) {
        go = false;
        break;
      }
    }
    blobs.clear();
    frames.clear();
    where.clear();
  };
  int rc;
  // -1 makes the first row a slot change. Flushing then finds nothing and calls take for no frame.
  UtcMillis slot = -1;
  while (go && (rc = s->Step()) == SQLITE_ROW) {
    const int64_t id = s->Int(0);
    if (s->Int(1) != slot) {
      // Reaching a new slot hands out the previous slot's frames before any of the new one's are
      // read.
      flush();
      slot = s->Int(1);
      if (!go) break;
    }
    const std::span<const uint8_t> data = s->Blob(2);
    blobs.emplace_back(data.begin(), data.end());
    ChunkReader reader(blobs.back(), slot);
    ChunkFrame f;
    uint32_t index = 0;
    while (reader.Next(f)) {
      frames.push_back(f);
      where.emplace_back(id, index++);
    }
    if (reader.Damaged()) {
      s->Reset();
      return Damaged("chunk " + std::to_string(id) + " cannot be read");
    }
  }
  // When take stopped the scan, rc is not checked and no further frames are flushed.
  if (go) {
    if (rc != SQLITE_DONE) {
      s->Reset();
      return Fail(rc);
    }
    flush();
  }
  s->Reset();
  return {};
}

ArchiveStatus SqliteArchive::Samples(
    int channel, TimeSpan span, const std::function<bool(std::span<const TrendSample>)>& take) {
  const ChannelSource* src = FindChannelSource(channel);
  if (!src) return {};
  ReadTx tx(db_);
  SamplePieces pieces(*src, take);
  // Finish receives Scan's status together with whatever pieces are still held.
  return pieces.Finish(Scan(span, [&](const ScanFrame& sf) { return pieces.Frame(*sf.frame); }));
}

ArchiveStatus SqliteArchive::Export(TimeSpan span, std::span<const int> channels,
                                    const std::function<bool(const ExportRow&)>& take) {
  ExportRows rows(channels, take);
  ReadTx tx(db_);
  return Scan(span, [&](const ScanFrame& sf) { return rows.Frame(*sf.frame); });
}

ArchiveStatus SqliteArchive::Frames(TimeSpan span,
                                    const std::function<bool(const StoredFrame&)>& take) {
  ReadTx tx(db_);
  return Scan(span, [&](const ScanFrame& sf) {
    const ChunkFrame& f = *sf.frame;
    return take({f.time, f.estimatedTime, f.command, f.telemetry, f.bytes});
  });
}

}  // namespace vorna3
