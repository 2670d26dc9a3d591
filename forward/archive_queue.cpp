/*
 * Keeps the forwarding queue inside the archive's SQLite file. The file holds three tables: frames
 * numbered by rising ids, one cursor row per collector with its counters, and recent refusal
 * reasons. Add keeps frames in memory and Flush writes them in one transaction, giving them the
 * ids after lastId_. Next reads the first frame at or after a collector's cursor. Forwarded and
 * Refused move that cursor and store it, and Trim then deletes the frames that every cursor has
 * passed.
 */
#include "forward/archive_queue.h"

#include <algorithm>

namespace vorna3 {

namespace {

// Collectors are keyed by URL text. next_id is the first frame id the collector still needs, so
// its restart point lives in the same file as the frames.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS forward_frames("
    "  id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL, bytes BLOB NOT NULL,"
    "  tnc_port INTEGER);"
    "CREATE TABLE IF NOT EXISTS forward_collectors("
    "  url TEXT PRIMARY KEY, next_id INTEGER NOT NULL, forwarded INTEGER NOT NULL,"
    "  refused INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS forward_refusals("
    "  url TEXT NOT NULL, frame_id INTEGER NOT NULL, reason TEXT NOT NULL);";

constexpr int kRefusalsKept = 100;  // per collector, the newest

}  // namespace

std::unique_ptr<ArchiveForwardQueue> ArchiveForwardQueue::Open(const std::string& path,
                                                               std::vector<QString> collectors,
                                                               std::string& error,
                                                               int64_t maxWaiting) {
  // The archive first, so that its file is an archive before the queue's
  // tables go into it.
  ArchiveStatus status;
  if (!OpenArchive(path, ArchiveOptions{}, status)) {
    error = status.message;
    return nullptr;
  }
  std::unique_ptr<ArchiveForwardQueue> q(new ArchiveForwardQueue);
  // Set before any frame arrives, because both Add and Trim compare against it.
  q->maxWaiting_ = maxWaiting;
  // Creating the tables is idempotent, so reopening an existing archive keeps its queue. When the
  // open succeeds but the schema fails, the message comes from the database's last failure.
  if (!q->db_.Open(path, false, status) || !q->db_.Exec(kSchema)) {
    error = (status.ok() ? q->db_.Failure() : status).message;
    return nullptr;
  }
  // coalesce gives 0 for an empty table, so the first frame written gets id 1.
  if (Stmt* s = q->db_.Prepare("SELECT coalesce(max(id), 0) FROM forward_frames");
      s && s->Step() == SQLITE_ROW) {
    q->lastId_ = s->Int(0);
    s->Reset();
  }
  for (QString& url : collectors) {
    // The default cursor lastId_ + 1 skips everything already in the file. A collector named for
    // the first time gets only later frames, for example from 42 when the newest stored id is 41.
    Collector c{std::move(url), q->lastId_ + 1, 0, 0};
    Stmt* s =
        q->db_.Prepare("SELECT next_id, forwarded, refused FROM forward_collectors WHERE url = ?1");
    if (!s) continue;
    s->Bind(1, c.url.toStdString());
    // A known collector resumes from its stored cursor and counters, ignoring the default above.
    if (s->Step() == SQLITE_ROW) {
      c.next = s->Int(0);
      c.forwarded = static_cast<uint64_t>(s->Int(1));
      c.refused = static_cast<uint64_t>(s->Int(2));
      s->Reset();
    } else {
      // The statement is reset before the insert is prepared, and the new row stores the cursor
      // chosen above.
      s->Reset();
      Stmt* add = q->db_.Prepare(
          "INSERT INTO forward_collectors(url, next_id, forwarded, refused) VALUES(?1, ?2, 0, 0)");
      if (add) Run(add->Bind(1, c.url.toStdString()).Bind(2, c.next));
    }
    q->collectors_.push_back(std::move(c));
  }
  return q;
}

ArchiveForwardQueue::Collector* ArchiveForwardQueue::Find(const QString& collector) {
  for (Collector& c : collectors_)
    if (c.url == collector) return &c;
  return nullptr;
}

const ArchiveForwardQueue::Collector* ArchiveForwardQueue::Find(const QString& collector) const {
  return const_cast<ArchiveForwardQueue*>(this)->Find(collector);
}

void ArchiveForwardQueue::Add(std::vector<SidsFrame> frames) {
  held_.insert(held_.end(), std::make_move_iterator(frames.begin()),
               std::make_move_iterator(frames.end()));
  // While the archive is busy, the oldest held frames go past the bound.
  if (held_.size() > static_cast<size_t>(maxWaiting_)) {
    // Example: with a bound of 1000 and 1200 held frames, the 200 oldest go. Each collector's
    // refused count grows by 200, because none of them will ever see those frames.
    const size_t drop = held_.size() - static_cast<size_t>(maxWaiting_);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(drop));
    for (Collector& c : collectors_) c.refused += drop;
  }
  Flush();
}

void ArchiveForwardQueue::Flush() {
  if (held_.empty()) return;
  WriteTx tx(db_);
  Stmt* s = tx.Open() ? db_.Prepare(
                            "INSERT INTO forward_frames(id, received_ms, bytes, tnc_port) "
                            "VALUES(?1, ?2, ?3, ?4)")
                      : nullptr;
  bool ok = s != nullptr;
  // Ids are counted on a copy. lastId_ moves only after the commit, so a failed write hands out
  // the same ids again on the next attempt.
  int64_t id = lastId_;
  for (const SidsFrame& f : held_) {
    if (!ok) break;
    s->Bind(1, ++id).Bind(2, static_cast<int64_t>(f.receivedMs)).BindBlob(3, f.bytes);
    if (f.tncPort)
      s->Bind(4, *f.tncPort);
    else
      s->BindNull(4);
    ok = Run(*s);
  }
  // On any failed insert or commit, held_ keeps every frame and problem_ reports the failure.
  if (!ok || !tx.Commit()) {
    problem_ = "the forwarding queue could not be written: " + db_.Failure().message;
    return;  // tried again with the next frames
  }
  problem_.clear();
  lastId_ = id;
  held_.clear();
  // This releases the memory that a long stretch of write failures made the vector grow into.
  if (held_.capacity() > 4096) held_.shrink_to_fit();
  Trim();
}

std::optional<SidsFrame> ArchiveForwardQueue::Next(const QString& collector) {
  const Collector* c = Find(collector);
  // A cursor past lastId_ means nothing is waiting in the file for this collector.
  if (!c || c->next > lastId_) return std::nullopt;
  Stmt* s = db_.Prepare(
      "SELECT id, received_ms, bytes, tnc_port FROM forward_frames WHERE id >= ?1 "
      "ORDER BY id LIMIT 1");
  if (!s) return std::nullopt;
  s->Bind(1, c->next);
  std::optional<SidsFrame> out;
  if (s->Step() == SQLITE_ROW) {
    SidsFrame f;
    f.id = s->Int(0);
    f.receivedMs = static_cast<uint64_t>(s->Int(1));
    const std::span<const uint8_t> bytes = s->Blob(2);
    f.bytes.assign(bytes.begin(), bytes.end());
    if (!s->IsNull(3)) f.tncPort = static_cast<int>(s->Int(3));
    out = std::move(f);
  }
  s->Reset();
  return out;
}

void ArchiveForwardQueue::Done(Collector& c, int64_t id, bool forwarded, const QString& reason) {
  // An answer for a frame the cursor has already passed, such as a repeated one, changes nothing.
  if (id < c.next) return;
  c.next = id + 1;
  (forwarded ? c.forwarded : c.refused) += 1;
  WriteTx tx(db_);
  if (!tx.Open()) return;  // kept in memory; written with the next answer
  Stmt* s = db_.Prepare(
      "UPDATE forward_collectors SET next_id = ?2, forwarded = ?3, refused = ?4 WHERE url = ?1");
  if (s) {
    Run(s->Bind(1, c.url.toStdString())
            .Bind(2, c.next)
            .Bind(3, static_cast<int64_t>(c.forwarded))
            .Bind(4, static_cast<int64_t>(c.refused)));
  }
  if (!forwarded) {
    if (Stmt* r =
            db_.Prepare("INSERT INTO forward_refusals(url, frame_id, reason) VALUES(?1, ?2, ?3)"))
      Run(r->Bind(1, c.url.toStdString()).Bind(2, id).Bind(3, reason.toStdString()));
    // Keeps only the newest kRefusalsKept reasons of this collector by rowid and leaves other
    // collectors' rows alone.
    if (Stmt* r = db_.Prepare(
            "DELETE FROM forward_refusals WHERE url = ?1 AND rowid NOT IN (SELECT rowid FROM "
            "forward_refusals WHERE url = ?1 ORDER BY rowid DESC LIMIT ?2)"))
      Run(r->Bind(1, c.url.toStdString()).Bind(2, kRefusalsKept));
  }
  tx.Commit();
  Trim();
}

void ArchiveForwardQueue::Forwarded(const QString& collector, int64_t id) {
  if (Collector* c = Find(collector)) Done(*c, id, true, {});
}

void ArchiveForwardQueue::Refused(const QString& collector, int64_t id, const QString& reason) {
  if (Collector* c = Find(collector)) Done(*c, id, false, reason);
}

void ArchiveForwardQueue::Trim() {
  // Frames every collector is done with go; a collector that cannot keep up
  // loses the oldest beyond the bound.
  int64_t needed = lastId_ + 1;
  for (Collector& c : collectors_) {
    // Example: lastId_ 1500, bound 1000, cursor 300 means 1201 frames are waiting. skip = 1500 −
    // 1000 + 1 − 300 = 201, so the cursor goes to 501 and exactly 1000 are left waiting, with the
    // 201 counted as refused.
    if (lastId_ - c.next + 1 > maxWaiting_) {
      const int64_t skip = lastId_ - maxWaiting_ + 1 - c.next;
      c.refused += static_cast<uint64_t>(skip);
      c.next += skip;
    }
    needed = std::min(needed, c.next);
  }
  // needed is the lowest cursor, or lastId_ + 1 when there are no collectors, so rows below it are
  // no longer wanted by anyone.
  if (Stmt* s = db_.Prepare("DELETE FROM forward_frames WHERE id < ?1")) Run(s->Bind(1, needed));
}

ForwardCounts ArchiveForwardQueue::Counts(const QString& collector) const {
  const Collector* c = Find(collector);
  if (!c) return {};
  return {c->forwarded,
          static_cast<uint64_t>(std::max<int64_t>(0, lastId_ - c->next + 1)) + held_.size(),
          c->refused};
}

}  // namespace vorna3
