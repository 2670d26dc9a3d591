/*
 * Opens or makes the single-file SQLite archive and answers the summary, source and pass queries.
 * Open builds the object and runs Setup. Setup checks application_id, user_version and the object
 * count before writing anything, then switches to WAL. It calls Create for an empty file or
 * Migrate for an older version. Finally it cuts every pass anew when the stored pass gap differs
 * from the options'. Create and Migrate recheck their condition inside their write transaction.
 * Each reader returns either its rows or the status Fail derives from the last step code.
 */
#include "archive/sqlite_archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace vorna3 {

namespace {

// "VNA3": this program's archives, whatever their version.
constexpr int kApplicationId = 0x564E4133;

// Version 1.
constexpr const char* kSchema1 = R"sql(
CREATE TABLE setting(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE source(
  id INTEGER PRIMARY KEY,
  kind INTEGER NOT NULL,
  path TEXT NOT NULL,
  label TEXT NOT NULL,
  frames_done INTEGER NOT NULL DEFAULT 0,
  complete INTEGER NOT NULL DEFAULT 0,
  size INTEGER NOT NULL DEFAULT 0,
  head_hash INTEGER NOT NULL DEFAULT 0,
  estimated_time INTEGER NOT NULL DEFAULT 0,
  UNIQUE(kind, path));
CREATE TABLE run(
  id INTEGER PRIMARY KEY,
  source INTEGER NOT NULL REFERENCES source(id),
  begun INTEGER NOT NULL,
  frames_done_before INTEGER NOT NULL,
  complete_before INTEGER NOT NULL);
CREATE TABLE chunk(
  id INTEGER PRIMARY KEY,
  slot INTEGER NOT NULL,
  frames INTEGER NOT NULL,
  telemetry INTEGER NOT NULL,
  data BLOB NOT NULL);
CREATE INDEX chunk_slot ON chunk(slot);
CREATE TABLE mark(
  chunk INTEGER NOT NULL,
  run INTEGER NOT NULL,
  frames BLOB,
  PRIMARY KEY(chunk, run)) WITHOUT ROWID;
CREATE INDEX mark_run ON mark(run);
CREATE TABLE pass(
  id INTEGER PRIMARY KEY,
  first_ms INTEGER NOT NULL,
  last_ms INTEGER NOT NULL,
  frames INTEGER NOT NULL,
  telemetry INTEGER NOT NULL);
CREATE INDEX pass_first ON pass(first_ms);
CREATE TABLE pass_source(
  pass INTEGER NOT NULL,
  source INTEGER NOT NULL,
  PRIMARY KEY(pass, source)) WITHOUT ROWID;
)sql";

// Version 2: summaries of the values (tiles.h), made from the frames when an
// archive of version 1 is opened.
constexpr const char* kSchema2 = R"sql(
CREATE TABLE tile(
  msg INTEGER NOT NULL,
  level INTEGER NOT NULL,
  idx INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(msg, level, idx)) WITHOUT ROWID;
)sql";

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

uint64_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

std::unique_ptr<Archive> SqliteArchive::Open(const std::string& path, const ArchiveOptions& options,
                                             ArchiveStatus& status) {
  std::unique_ptr<SqliteArchive> a(new SqliteArchive);
  status = a->Setup(path, options);
  if (!status.ok()) return nullptr;
  return a;
}

ArchiveStatus SqliteArchive::Fail(int code) const {
  // A code of a step that went well: the failure came after it.
  const bool stepped = code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE;
  return stepped ? db_.Failure() : db_.StatusOf(code);
}

ArchiveStatus SqliteArchive::Setup(const std::string& path, const ArchiveOptions& options) {
  options_ = options;
  // count() is multiplied by 60000 to give milliseconds, so a gap of 15 becomes 900000.
  passGapMs_ = static_cast<int64_t>(options.passGap.count()) * 60000;
  db_.busyMillis_ = static_cast<int>(options.busyTimeout.count());
  // A missing file is an error unless options.create is set. With create, its parent folder is
  // made first, and errors from create_directories stay in ec unchecked.
  if (!Exists(path)) {
    if (!options.create) return {ArchiveFault::Missing, "there is no archive at " + path};
    // The first archive: its folder is made too (the user's data folder may
    // not be there yet).
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, and then no folder is made.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  }
  ArchiveStatus status;
  if (!db_.Open(path, options.create, status)) return status;
  sqlite3_busy_timeout(db_.Handle(), db_.busyMillis_);

  // Nothing is written before the file is known to be an archive (or empty).
  Stmt* s = db_.Prepare("PRAGMA application_id");
  if (!s) return Fail();
  int rc = s->Step();
  if (rc != SQLITE_ROW) {
    s->Reset();
    return Fail(rc);
  }
  const int64_t app = s->Int(0);
  s->Reset();
  s = db_.Prepare("PRAGMA user_version");
  if (!s || s->Step() != SQLITE_ROW) return Fail();
  const int64_t version = s->Int(0);
  s->Reset();
  s = db_.Prepare("SELECT count(*) FROM sqlite_schema");
  if (!s || s->Step() != SQLITE_ROW) return Fail();
  const int64_t objects = s->Int(0);
  s->Reset();

  // A fresh file reads zero for all three. Any file with a version or objects must carry
  // kApplicationId, so another program's database is refused before anything is written.
  const bool empty = app == 0 && version == 0 && objects == 0;
  if (!empty && app != kApplicationId)
    return {ArchiveFault::NotAnArchive,
            path + " is not an archive of this program (a database of another program)"};
  // Only newer versions are refused. An equal version skips both Create and Migrate below.
  if (version > kVersion)
    return {ArchiveFault::Newer, "the archive " + path + " was made by a newer version (" +
                                     std::to_string(version) +
                                     ") of this program; this one reads " + "versions up to " +
                                     std::to_string(kVersion)};

  // WAL: readers and one writer at once, and a commit costs no sync.
  s = db_.Prepare("PRAGMA journal_mode=WAL");
  // journal_mode answers with the resulting mode as a row, so anything but SQLITE_ROW counts as
  // failure.
  if (!s) return Fail();
  rc = s->Step();
  s->Reset();
  if (rc != SQLITE_ROW) return Fail(rc);
  // A negative cache_size counts KiB, so -32768 is 32 MiB. The WAL is checkpointed after 16384
  // pages, and its file is cut back to at most 64 MiB.
  if (!db_.Exec("PRAGMA synchronous=NORMAL; PRAGMA cache_size=-32768; PRAGMA "
                "wal_autocheckpoint=16384; PRAGMA journal_size_limit=67108864"))
    return Fail();

  if (empty) {
    status = Create();
  } else if (version < kVersion) {
    status = Migrate(static_cast<int>(version));
  }
  if (!status.ok()) return status;

  // Passes are cut with the pass gap of the settings: cut anew when it
  // changed.
  s = db_.Prepare("SELECT value FROM setting WHERE name='pass_gap_ms'");
  if (!s) return Fail();
  rc = s->Step();
  // With no setting row the gap is -1, which no multiple of 60000 equals. So a newly made or
  // migrated archive always cuts its passes and stores the gap.
  const int64_t gap = rc == SQLITE_ROW ? s->Int(0) : -1;
  s->Reset();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
  if (gap == passGapMs_) return {};
  // The recut and the new setting share one write transaction, committed only once both succeeded.
  WriteTx tx(db_);
  if (!tx.Open()) return Fail();
  if (status = RecutPasses(kWholeMission); !status.ok()) return status;
  Stmt* set = db_.Prepare(
      "INSERT INTO setting(name, value) VALUES('pass_gap_ms', ?1) "
      "ON CONFLICT(name) DO UPDATE SET value=excluded.value");
  // If Prepare failed, rc still holds the setting query's ROW or DONE. Fail treats that as a step
  // that went well and reports the connection's error.
  if (!set || !Run(set->Bind(1, passGapMs_), &rc) || !tx.Commit()) return Fail(rc);
  return {};
}

ArchiveStatus SqliteArchive::Create() {
  WriteTx tx(db_);
  if (!tx.Open()) return Fail();
  const std::string sql = std::string(kSchema1) + kSchema2 +
                          "PRAGMA application_id=" + std::to_string(kApplicationId) +
                          ";PRAGMA user_version=" + std::to_string(kVersion) + ";";
  // Another program may have made it meanwhile.
  Stmt* s = db_.Prepare("SELECT count(*) FROM sqlite_schema");
  // Rechecked under the write transaction. If the tables appeared meanwhile, the script is not run
  // and only the commit happens.
  const bool stillEmpty = s && s->Step() == SQLITE_ROW && s->Int(0) == 0;
  if (s) s->Reset();
  if ((stillEmpty && !db_.Exec(sql.c_str())) || !tx.Commit()) return Fail();
  return {};
}

ArchiveStatus SqliteArchive::Migrate(int from) {
  // Version 0 with objects present has no known layout, so it is called corrupt rather than
  // migrated.
  if (from < 1)
    return {ArchiveFault::Corrupt, "the archive " + db_.Path() + " has no schema version"};
  WriteTx tx(db_);
  if (!tx.Open()) return Fail();
  // Another program may have brought it up to date meanwhile.
  Stmt* s = db_.Prepare("PRAGMA user_version");
  if (!s || s->Step() != SQLITE_ROW) return Fail();
  from = static_cast<int>(s->Int(0));
  s->Reset();
  if (from < 2) {
    if (!db_.Exec(kSchema2)) return Fail();
    // Tiles are built only over the slots that chunks cover. With no chunks, min is NULL and only
    // the empty tile table is made.
    Stmt* slots = db_.Prepare("SELECT min(slot), max(slot) FROM chunk");
    if (!slots) return Fail();
    const int rc = slots->Step();
    const bool any = rc == SQLITE_ROW && !slots->IsNull(0);
    const UtcMillis first = any ? slots->Int(0) : 0, last = any ? slots->Int(1) : 0;
    slots->Reset();
    // Checked after Reset, so the statement is reset on both paths.
    if (rc != SQLITE_ROW) return Fail(rc);
    if (any)
      if (ArchiveStatus st = RebuildTiles(first, last); !st.ok()) return st;
  }
  const std::string version = "PRAGMA user_version=" + std::to_string(kVersion);
  if (!db_.Exec(version.c_str()) || !tx.Commit()) return Fail();
  return {};
}

ArchiveStatus SqliteArchive::Summary(ArchiveSummary& out) {
  out = {};
  // Both queries run in one read transaction, so the pass totals and the source count describe the
  // same moment.
  ReadTx tx(db_);
  Stmt* s = db_.Prepare(
      "SELECT count(*), sum(frames), sum(telemetry), min(first_ms), max(last_ms) FROM pass");
  int rc = s ? s->Step() : SQLITE_ERROR;
  if (rc == SQLITE_ROW) {
    out.passes = static_cast<uint64_t>(s->Int(0));
    out.frames = static_cast<uint64_t>(s->Int(1));
    out.telemetryFrames = static_cast<uint64_t>(s->Int(2));
    out.first = s->Int(3);
    out.last = s->Int(4);
  }
  if (s) s->Reset();
  Stmt* c = db_.Prepare("SELECT count(*) FROM source");
  // The source count runs only if the pass query gave its row, so rc ends as the first step that
  // failed.
  if (rc == SQLITE_ROW) rc = c ? c->Step() : SQLITE_ERROR;
  if (rc == SQLITE_ROW) out.sources = static_cast<uint64_t>(c->Int(0));
  if (c) c->Reset();
  if (rc != SQLITE_ROW) return Fail(rc);
  // The size on disk counts the main file and its WAL. FileSize gives 0 when stat fails, so an
  // absent WAL adds nothing.
  out.bytesOnDisk = FileSize(db_.Path()) + FileSize(db_.Path() + "-wal");
  return {};
}

ArchiveStatus SqliteArchive::Sources(std::vector<SourceProgress>& out) {
  out.clear();
  Stmt* s = db_.Prepare("SELECT kind, path, label, frames_done, complete FROM source ORDER BY id");
  if (!s) return Fail();
  int rc;
  while ((rc = s->Step()) == SQLITE_ROW) {
    SourceProgress p;
    p.source.kind = static_cast<SourceKind>(s->Int(0));
    p.source.path = s->Text(1);
    p.source.label = s->Text(2);
    p.framesDone = static_cast<uint64_t>(s->Int(3));
    p.complete = s->Int(4) != 0;
    out.push_back(std::move(p));
  }
  // The loop ends at DONE or at an error code. The statement is reset either way, and on failure
  // out keeps the rows read so far.
  s->Reset();
  return rc == SQLITE_DONE ? ArchiveStatus{} : Fail(rc);
}

ArchiveStatus SqliteArchive::Passes(std::vector<PassInfo>& out) {
  out.clear();
  // One read transaction: the passes and their sources agree.
  ReadTx tx(db_);
  // labels maps source id to label. ids runs parallel to out, so out[i] is the pass with id
  // ids[i].
  std::map<int64_t, std::string> labels;
  std::vector<int64_t> ids;
  int rc = SQLITE_ERROR;
  if (Stmt* s = db_.Prepare("SELECT id, label FROM source")) {
    while ((rc = s->Step()) == SQLITE_ROW) labels[s->Int(0)] = s->Text(1);
    s->Reset();
  }
  // Each stage runs only after the previous one ended in DONE. rc is preset to SQLITE_ERROR, so a
  // failed Prepare reads as failure.
  if (rc == SQLITE_DONE) {
    rc = SQLITE_ERROR;
    if (Stmt* s = db_.Prepare(
            "SELECT id, first_ms, last_ms, frames, telemetry FROM pass ORDER BY first_ms")) {
      while ((rc = s->Step()) == SQLITE_ROW) {
        ids.push_back(s->Int(0));
        out.push_back({s->Int(1),
                       s->Int(2),
                       static_cast<uint64_t>(s->Int(3)),
                       static_cast<uint64_t>(s->Int(4)),
                       {}});
      }
      s->Reset();
    }
  }
  if (rc == SQLITE_DONE) {
    rc = SQLITE_ERROR;
    std::map<int64_t, std::vector<int64_t>> sources;
    if (Stmt* s = db_.Prepare("SELECT pass, source FROM pass_source")) {
      while ((rc = s->Step()) == SQLITE_ROW) sources[s->Int(0)].push_back(s->Int(1));
      s->Reset();
    }
    for (size_t i = 0; i < ids.size() && rc == SQLITE_DONE; ++i) {
      // operator[] gives an empty list to a pass with no pass_source rows, and labels[id] gives an
      // empty label for a source id with no row.
      std::vector<int64_t>& list = sources[ids[i]];
      // Sorted by source id, so labels come in id order, not by name.
      std::sort(list.begin(), list.end());
      for (const int64_t id : list) out[i].sources.push_back(labels[id]);
    }
  }
  return rc == SQLITE_DONE ? ArchiveStatus{} : Fail(rc);
}

}  // namespace vorna3
