// How far a station's frames went to each team archive. Chunks are handed
// out in the order of their ids, and a team archive's row keeps the last
// chunk it committed. The table is made when frames are first sent; older
// programs leave it alone, and its trigger keeps it right whoever writes.
//
// SQLite gives a new row the largest id plus one, so a chunk taken back
// (an import undone) may leave its id to the next one. A new chunk whose id
// is not above a team archive's position pulls that position back below it,
// and so does one made while a batch is on its way (`pending`: where the
// batch handed out ends), so that it is sent too.
#include <chrono>

#include "archive/chunk_codec.h"
#include "archive/frame_batch.h"
#include "archive/sqlite_archive.h"

namespace vorna3 {

namespace {

constexpr const char* kSentSchema = R"sql(
CREATE TABLE IF NOT EXISTS sent(
  team TEXT PRIMARY KEY,
  location TEXT NOT NULL,
  chunk INTEGER NOT NULL DEFAULT 0,
  pending INTEGER NOT NULL DEFAULT 0,
  frames INTEGER NOT NULL DEFAULT 0,
  at INTEGER NOT NULL DEFAULT 0);
CREATE TRIGGER IF NOT EXISTS sent_behind_new_chunk AFTER INSERT ON chunk
WHEN new.id <= (SELECT max(max(chunk), max(pending)) FROM sent) BEGIN
  UPDATE sent SET chunk = min(chunk, new.id - 1), pending = min(pending, new.id - 1);
END;
)sql";

// The batch a piece goes out in: frames and bytes held at most.
constexpr size_t kSendBytes = 8 << 20;

bool HasSentTable(Db& db) {
  Stmt* s = db.Prepare("SELECT count(*) FROM sqlite_schema WHERE type='table' AND name='sent'");
  const bool has = s && s->Step() == SQLITE_ROW && s->Int(0) > 0;
  if (s) s->Reset();
  return has;
}

}  // namespace

ArchiveStatus SqliteArchive::UnsentFrames(const std::string& team, const std::string& location,
                                          size_t maxFrames, FrameBatch& out, int64_t& upTo) {
  out.clear();
  upTo = 0;
  WriteTx tx(db_);
  if (!tx.Open() || !db_.Exec(kSentSchema)) return Fail();
  int rc = 0;
  Stmt* row = db_.Prepare(
      "INSERT INTO sent(team, location) VALUES(?1, ?2) "
      "ON CONFLICT(team) DO UPDATE SET location=excluded.location RETURNING chunk");
  if (!row) return Fail();
  rc = row->Bind(1, team).Bind(2, location).Step();
  const int64_t from = rc == SQLITE_ROW ? row->Int(0) : 0;
  row->Reset();
  if (rc != SQLITE_ROW) return Fail(rc);
  upTo = from;

  Stmt* chunks = db_.Prepare("SELECT id, slot, data FROM chunk WHERE id > ?1 ORDER BY id");
  if (!chunks) return Fail();
  chunks->Bind(1, from);
  while (out.size() < maxFrames && out.MemoryBytes() < kSendBytes &&
         (rc = chunks->Step()) == SQLITE_ROW) {
    const int64_t id = chunks->Int(0);
    ChunkReader reader(chunks->Blob(2), chunks->Int(1));
    for (ChunkFrame f; reader.Next(f);) {
      NewFrame n;
      n.time = f.time;
      n.estimatedTime = f.estimatedTime;
      n.command = f.command;
      n.bytes = f.bytes;
      n.telemetry = f.telemetry;
      n.payload = f.payload;
      n.message = f.messageId;
      n.raws = {f.raws, f.rawCount};
      out.Add(n);
    }
    if (reader.Damaged()) {
      chunks->Reset();
      out.clear();
      return Damaged("chunk " + std::to_string(id) + " cannot be read");
    }
    upTo = id;
  }
  chunks->Reset();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != 0) return Fail(rc);

  Stmt* pending = db_.Prepare("UPDATE sent SET pending=?2 WHERE team=?1");
  if (!pending || !Run(pending->Bind(1, team).Bind(2, upTo), &rc) || !tx.Commit()) {
    out.clear();
    return Fail(rc);
  }
  return {};
}

ArchiveStatus SqliteArchive::MarkSent(const std::string& team, int64_t upTo, uint64_t frames) {
  WriteTx tx(db_);
  if (!tx.Open() || !db_.Exec(kSentSchema)) return Fail();
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // Never beyond `pending`: a chunk made meanwhile in the batch's place
  // pulled it back.
  Stmt* s = db_.Prepare(
      "UPDATE sent SET chunk=max(chunk, min(?2, pending)), frames=frames+?3, at=?4 WHERE team=?1");
  int rc = 0;
  if (!s) return Fail();
  s->Bind(1, team).Bind(2, upTo).Bind(3, static_cast<int64_t>(frames)).Bind(4, now);
  if (!Run(*s, &rc) || !tx.Commit()) return Fail(rc);
  return {};
}

ArchiveStatus SqliteArchive::Waiting(const std::string& team, const std::string& location,
                                     uint64_t& frames) {
  frames = 0;
  ReadTx tx(db_);
  int64_t from = 0;
  int rc = 0;
  if (HasSentTable(db_)) {
    Stmt* s = db_.Prepare(
        "SELECT chunk FROM sent WHERE team=?1 OR (?1='' AND location=?2) ORDER BY at DESC LIMIT 1");
    if (!s) return Fail();
    rc = s->Bind(1, team).Bind(2, location).Step();
    if (rc == SQLITE_ROW) from = s->Int(0);
    s->Reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
  }
  Stmt* count = db_.Prepare("SELECT coalesce(sum(frames), 0) FROM chunk WHERE id > ?1");
  if (!count) return Fail();
  rc = count->Bind(1, from).Step();
  if (rc == SQLITE_ROW) frames = static_cast<uint64_t>(count->Int(0));
  count->Reset();
  return rc == SQLITE_ROW ? ArchiveStatus{} : Fail(rc);
}

}  // namespace vorna3
