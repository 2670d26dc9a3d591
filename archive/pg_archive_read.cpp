// Reading the team archive: frames in time order through a cursor, and the
// samples, export rows and frames made from them.
#include <algorithm>

#include "archive/archive_time.h"
#include "archive/chunk_codec.h"
#include "archive/pg_archive.h"
#include "archive/pg_frame.h"
#include "archive/pg_schema.h"
#include "archive/scan_readers.h"
#include "archive/telemetry_values.h"

namespace vorna3 {

namespace {

// Rows fetched from a cursor at a time: memory stays bounded however long
// the span.
constexpr int kFetchRows = 4096;

// Limits the span to the archive's times; to is exclusive, hence kLatestTime + 1.
TimeSpan Clamped(TimeSpan span) {
  span.from = std::max(span.from, kEarliestTime);
  span.to = std::min(span.to, kLatestTime + 1);
  return span;
}

}  // namespace

// Columns are t, flags, command, msg, bytes, raws; callers append id as column 6. Every field is
// reset first, because f is reused across rows. It returns false for unknown flag bits or a
// command outside -1..255.
bool ReadPgFrame(const PgResult& r, int row, ChunkFrame& f) {
  f.time = r.Int(row, 0);
  const int64_t flags = r.Int(row, 1);
  f.estimatedTime = flags & kPgEstimated;
  f.telemetry = flags & kPgTelemetry;
  f.keptValues = flags & kPgKeptValues;
  f.command = static_cast<int>(r.Int(row, 2));
  f.bytes = r.Bytes(row, 4);
  f.message = nullptr;
  f.payload = f.messageId = 0;
  f.rawCount = 0;
  if (flags & ~(kPgEstimated | kPgTelemetry | kPgKeptValues) || f.command < -1 || f.command > 255)
    return false;
  // A frame without telemetry must have no kept values and no message key.
  if (!f.telemetry) return !f.keptValues && r.IsNull(row, 3);
  if (f.keptValues) {
    if (r.IsNull(row, 5)) return false;
    const std::span<const uint8_t> raws = r.Bytes(row, 5);
    // Kept values are 4 bytes each, at most kMaxFields of them.
    if (raws.size() % 4 || raws.size() / 4 > kMaxFields) return false;
    const auto n = static_cast<uint8_t>(raws.size() / 4);
    for (uint8_t i = 0; i < n; ++i) {
      uint32_t u = 0;
      // Little-endian: bytes 01 00 00 00 give 1, and FF FF FF FF give -1.
      for (int k = 3; k >= 0; --k) u = u << 8 | raws[4 * i + k];
      f.raws[i] = static_cast<int32_t>(u);
    }
    f.rawCount = n;
    if (!r.IsNull(row, 3)) {
      const auto key = static_cast<uint16_t>(r.Int(row, 3));
      f.payload = static_cast<uint8_t>(key >> 8);
      f.messageId = static_cast<uint8_t>(key);
      f.message = MessageOfKey(key);
      if (!f.message) return false;
    }
    // A named message must have exactly as many fields as values were kept; with no message, none
    // may be kept.
    return f.message ? f.message->fields.size() == n : n == 0;
  }
  if (!ReadMessageIds(f.bytes, f.payload, f.messageId)) return false;
  const uint16_t key = MessageKey(f.payload, f.messageId);
  f.message = MessageOfKey(key);
  // The message column is the frame's own, for finding a channel's samples.
  if (f.message ? r.IsNull(row, 3) || r.Int(row, 3) != key : !r.IsNull(row, 3)) return false;
  if (f.message) {
    if (!ReadRaws(f.bytes, *f.message, f.raws)) return false;
    f.rawCount = static_cast<uint8_t>(f.message->fields.size());
  }
  return true;
}

// Must run inside an open transaction. Each call names its cursor anew from cursors_, so scans in
// one transaction do not collide. The message filter becomes $3.
ArchiveStatus PgArchive::Scan(TimeSpan span, int message,
                              const std::function<bool(const ChunkFrame&)>& take) {
  span = Clamped(span);
  // An empty or inverted span opens no cursor.
  if (span.from >= span.to) return {};
  const std::string name = "vorna3_scan_" + std::to_string(++cursors_);
  PgParams p;
  p.Int8(span.from).Int8(span.to);
  std::string sql = "DECLARE " + name +
                    " NO SCROLL CURSOR FOR SELECT " VORNA3_PG_FRAME_COLUMNS
                    ", id FROM frame WHERE t >= $1 AND t < $2";
  if (message >= 0) {
    p.Int4(message);
    sql += " AND msg = $3";
  }
  sql += " ORDER BY t, id";
  if (!db_.Exec(sql.c_str(), p).ok()) return db_.Fail();
  const std::string fetch = "FETCH " + std::to_string(kFetchRows) + " FROM " + name;
  const std::string close = "CLOSE " + name;
  ChunkFrame f;
  for (;;) {
    const PgResult rows = db_.Exec(fetch.c_str());
    if (!rows.ok()) return db_.Fail(rows);
    for (int i = 0; i < rows.Rows(); ++i) {
      if (!ReadPgFrame(rows, i, f))
        return Damaged("frame " + std::to_string(rows.Int(i, 6)) + " cannot be read");
      // Stopping early still closes the cursor.
      if (!take(f)) return db_.Run(close.c_str()) ? ArchiveStatus{} : db_.Fail();
    }
    // A short batch means the cursor is exhausted.
    if (rows.Rows() < kFetchRows) break;
  }
  return db_.Run(close.c_str()) ? ArchiveStatus{} : db_.Fail();
}

ArchiveStatus PgArchive::Samples(int channel, TimeSpan span,
                                 const std::function<bool(std::span<const TrendSample>)>& take) {
  // An unknown channel yields no samples and no error.
  const ChannelSource* src = FindChannelSource(channel);
  if (!src) return {};
  PgTx tx(db_, PgTx::Kind::Read);
  if (!tx.Open()) return db_.Fail();
  SamplePieces pieces(*src, take);
  // Scan's status goes through Finish, with the read transaction still open.
  return pieces.Finish(Scan(span, src->key, [&](const ChunkFrame& f) { return pieces.Frame(f); }));
}

ArchiveStatus PgArchive::Export(TimeSpan span, std::span<const int> channels,
                                const std::function<bool(const ExportRow&)>& take) {
  ExportRows rows(channels, take);
  PgTx tx(db_, PgTx::Kind::Read);
  if (!tx.Open()) return db_.Fail();
  return Scan(span, -1, [&](const ChunkFrame& f) { return rows.Frame(f); });
}

ArchiveStatus PgArchive::Frames(TimeSpan span,
                                const std::function<bool(const StoredFrame&)>& take) {
  PgTx tx(db_, PgTx::Kind::Read);
  if (!tx.Open()) return db_.Fail();
  return Scan(span, -1, [&](const ChunkFrame& f) {
    return take({f.time, f.estimatedTime, f.command, f.telemetry, f.bytes});
  });
}

// out holds the first and last sample times, both inclusive. found stays false when the channel is
// unknown, the span is empty, or no frame matches; in those cases min(t) is null.
ArchiveStatus PgArchive::SampleSpan(int channel, TimeSpan span, TimeSpan& out, bool& found) {
  found = false;
  span = Clamped(span);
  const ChannelSource* src = FindChannelSource(channel);
  if (!src || span.from >= span.to) return {};
  PgParams p;
  p.Int4(src->key).Int8(span.from).Int8(span.to);
  const PgResult r =
      db_.Exec("SELECT min(t), max(t) FROM frame WHERE msg = $1 AND t >= $2 AND t < $3", p);
  if (!r.ok()) return db_.Fail(r);
  if (r.IsNull(0, 0)) return {};
  out = {r.Int(0, 0), r.Int(0, 1)};
  found = true;
  return {};
}

}  // namespace vorna3
