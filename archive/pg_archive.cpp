/*
 * Opens an archive kept in PostgreSQL. Setup connects, checks the server version, sets the search
 * path and lock timeout, and then either finds the single row of vorna3.archive or, when creation
 * is allowed and the schema holds no tables, creates the schema under an advisory lock. The
 * readers take summaries, sources and passes in single statements. RunSource caches each run's
 * source id in this object, so each run is looked up once.
 */
#include "archive/pg_archive.h"

#include "archive/pg_schema.h"

namespace vorna3 {

std::unique_ptr<Archive> PgArchive::Open(const std::string& url, const ArchiveOptions& options,
                                         ArchiveStatus& status) {
  // A failed setup drops the object; status carries the reason and the caller gets null.
  std::unique_ptr<PgArchive> a(new PgArchive);
  status = a->Setup(url, options);
  if (!status.ok()) return nullptr;
  return a;
}

ArchiveStatus PgArchive::Damaged(const std::string& what) const {
  return {ArchiveFault::Corrupt, "the archive " + Location() + " is damaged (" + what + ")"};
}

ArchiveStatus PgArchive::Setup(const std::string& url, const ArchiveOptions& options) {
  options_ = options;
  // passGap counts minutes: a 10-minute gap gives 600000 ms. A found archive replaces this with
  // its stored gap.
  passGapMs_ = static_cast<int64_t>(options.passGap.count()) * 60000;
  db_.busyMillis = static_cast<int>(options.busyTimeout.count());
  ArchiveStatus status;
  if (!db_.Connect(url, options.stop, status)) return status;
  // The version is a number such as 130004, whose major version is that divided by 10000.
  if (db_.ServerVersion() < kPgLeastServer)
    return {ArchiveFault::Failed, "the archive " + url +
                                      " needs PostgreSQL 13 or newer; the server "
                                      "runs version " +
                                      std::to_string(db_.ServerVersion() / 10000)};
  // Another program's lock is waited for as long as the busy timeout.
  const std::string session = "SET search_path = vorna3, public; SET lock_timeout = " +
                              std::to_string(options.busyTimeout.count());
  // Both settings hold for the connection, so later statements find the tables unqualified and
  // wait at most the busy timeout for locks.
  if (!db_.Run(session.c_str())) return db_.Fail();

  // Nothing is written before the database is known to hold an archive, or
  // nothing of the kind.
  PgResult r = db_.Exec(
      "SELECT to_regclass('vorna3.archive') IS NOT NULL, (SELECT count(*) FROM pg_class c JOIN "
      "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'vorna3')");
  if (!r.ok()) return db_.Fail(r);
  // Column 0 tells whether the archive table exists and column 1 counts the schema's relations;
  // any relation there without that table marks another use of the schema.
  if (!r.Int(0, 0)) {
    if (r.Int(0, 1) > 0)
      return {ArchiveFault::NotAnArchive,
              "the database at " + url +
                  " is not an archive of this program (its schema vorna3 holds other tables)"};
    if (!options.create)
      return {ArchiveFault::Missing, "there is no archive in the database at " + url};
    if (status = Create(); !status.ok()) return status;
  }
  r = db_.Exec("SELECT version, id::text, pass_gap_ms FROM vorna3.archive");
  if (!r.ok()) return db_.Fail(r);
  // A valid archive has exactly one row in vorna3.archive.
  if (r.Rows() != 1)
    return {ArchiveFault::NotAnArchive,
            "the database at " + url + " is not an archive of this program (no version)"};
  const int64_t version = r.Int(0, 0);
  if (version > kVersion)
    return {ArchiveFault::Newer,
            "the archive " + url + " was made by a newer version (" + std::to_string(version) +
                ") of this program; this one reads versions up to " + std::to_string(kVersion)};
  if (version < 1) return Damaged("schema version " + std::to_string(version));
  identity_ = r.Text(0, 1);
  // Passes are cut with the pass gap the team archive was made with, whatever
  // each station's setting: stations with other settings do not cut them
  // anew one after the other.
  passGapMs_ = r.Int(0, 2);
  return {};
}

ArchiveStatus PgArchive::Create() {
  // Creation runs in one write transaction under a transaction-scoped advisory lock, so stations
  // creating at the same time go one after the other and the later one finds the tables made.
  PgTx tx(db_, PgTx::Kind::Write);
  if (!tx.Open()) return db_.Fail();
  PgParams lock;
  lock.Int4(kPgLockClass).Int4(kPgLockSchema);
  if (!db_.Exec("SELECT pg_advisory_xact_lock($1, $2)", lock).ok()) return db_.Fail();
  // Another station may have made it meanwhile.
  PgResult r = db_.Exec(
      "SELECT to_regclass('vorna3.archive') IS NOT NULL, EXISTS (SELECT 1 FROM pg_extension "
      "WHERE extname = 'btree_gist')");
  if (!r.ok()) return db_.Fail(r);
  // Already made by another station: commit the lock's transaction and use it.
  if (r.Int(0, 0)) return tx.Commit() ? ArchiveStatus{} : db_.Fail();
  // A schema made for the team by its administrator: the tables are made as
  // its owner (a role the stations' logins are members of), so that every
  // station may write them, not only the first.
  const PgResult owner = db_.Exec(
      "SELECT set_config('role', r.rolname, true) FROM pg_namespace n JOIN pg_roles r ON "
      "r.oid = n.nspowner WHERE n.nspname = 'vorna3' AND r.rolname <> current_user AND "
      "pg_has_role(r.oid, 'MEMBER')");
  // set_config with true lasts only until the transaction ends; with no such owner row the tables
  // are made as the current user.
  if (!owner.ok()) return db_.Fail(owner);
  // btree_gist is made only if missing; a refusal on a live connection becomes a message telling
  // an administrator what to run.
  if (!r.Int(0, 1)) {
    const PgResult made = db_.Exec("CREATE EXTENSION btree_gist");
    if (!made.ok()) {
      if (db_.Lost()) return db_.Fail(made);
      return {ArchiveFault::Failed,
              "the archive " + Location() + " needs the PostgreSQL extension btree_gist, which " +
                  db_.User() + " may not make (" + made.Message() +
                  "): a database administrator runs  CREATE EXTENSION btree_gist;  in the "
                  "database " +
                  db_.Database() + " (it comes with PostgreSQL's contrib modules)"};
    }
  }
  if (!db_.Run(kPgSchema)) return db_.Fail();
  PgParams row;
  // Stores the schema version and this station's pass gap, which every later open uses in place of
  // its own.
  row.Int4(kVersion).Int8(passGapMs_);
  if (!db_.Exec("INSERT INTO vorna3.archive(version, pass_gap_ms) VALUES($1, $2)", row).ok() ||
      !tx.Commit())
    return db_.Fail();
  return {};
}

// The lock is held until the current transaction ends, so anything else taking the same key in a
// transaction waits for it.
ArchiveStatus PgArchive::Lock() {
  PgParams lock;
  lock.Int4(kPgLockClass).Int4(kPgLockWrite);
  return db_.Exec("SELECT pg_advisory_xact_lock($1, $2)", lock).ok() ? ArchiveStatus{} : db_.Fail();
}

ArchiveStatus PgArchive::RunSource(RunId run, int64_t& source) {
  // Served from the cache, with no query.
  if (auto it = runSource_.find(run); it != runSource_.end()) {
    source = it->second;
    return {};
  }
  PgParams p;
  p.Int8(run);
  const PgResult r = db_.Exec("SELECT source FROM run WHERE id = $1", p);
  if (!r.ok()) return db_.Fail(r);
  // An unknown run is Failed, not Corrupt, and is not cached.
  if (r.Rows() == 0)
    return {ArchiveFault::Failed,
            "the archive " + Location() + " has no run " + std::to_string(run)};
  source = r.Int(0, 0);
  runSource_[run] = source;
  return {};
}

ArchiveStatus PgArchive::Summary(ArchiveSummary& out) {
  out = {};
  PgTx tx(db_, PgTx::Kind::Read);
  if (!tx.Open()) return db_.Fail();
  // coalesce makes an empty archive report zeros, first and last included; the size adds
  // pg_total_relation_size of the ordinary tables in vorna3, indexes included.
  const PgResult r = db_.Exec(
      "SELECT count(*), coalesce(sum(frames), 0)::bigint, coalesce(sum(telemetry), 0)::bigint, "
      "coalesce(min(first_ms), 0), coalesce(max(last_ms), 0), (SELECT count(*) FROM source), "
      "(SELECT coalesce(sum(pg_total_relation_size(c.oid)), 0)::bigint FROM pg_class c JOIN "
      "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'vorna3' AND c.relkind = 'r') "
      "FROM pass");
  if (!r.ok()) return db_.Fail(r);
  out.passes = static_cast<uint64_t>(r.Int(0, 0));
  out.frames = static_cast<uint64_t>(r.Int(0, 1));
  out.telemetryFrames = static_cast<uint64_t>(r.Int(0, 2));
  out.first = r.Int(0, 3);
  out.last = r.Int(0, 4);
  out.sources = static_cast<uint64_t>(r.Int(0, 5));
  out.bytesOnDisk = static_cast<uint64_t>(r.Int(0, 6));
  return {};
}

ArchiveStatus PgArchive::Sources(std::vector<SourceProgress>& out) {
  out.clear();
  const PgResult r =
      db_.Exec("SELECT kind, path, label, frames_done, complete FROM source ORDER BY id");
  if (!r.ok()) return db_.Fail(r);
  for (int i = 0; i < r.Rows(); ++i) {
    SourceProgress p;
    // The kind is stored as the integer of its enum.
    p.source.kind = static_cast<SourceKind>(r.Int(i, 0));
    p.source.path = r.Text(i, 1);
    p.source.label = r.Text(i, 2);
    p.framesDone = static_cast<uint64_t>(r.Int(i, 3));
    p.complete = r.Int(i, 4) != 0;
    out.push_back(std::move(p));
  }
  return {};
}

ArchiveStatus PgArchive::Passes(std::vector<PassInfo>& out) {
  out.clear();
  // One statement, one snapshot: the passes and their sources agree.
  const PgResult r = db_.Exec(
      "SELECT p.id, p.first_ms, p.last_ms, p.frames, p.telemetry, s.label FROM pass p "
      "LEFT JOIN pass_source ps ON ps.pass = p.id LEFT JOIN source s ON s.id = ps.source "
      "ORDER BY p.first_ms, p.id, s.id");
  if (!r.ok()) return db_.Fail(r);
  int64_t last = -1;
  for (int i = 0; i < r.Rows(); ++i) {
    // Rows of one pass are adjacent, ordered by first_ms and then id, so a change of id opens a
    // new PassInfo.
    if (r.Int(i, 0) != last) {
      last = r.Int(i, 0);
      out.push_back({r.Int(i, 1),
                     r.Int(i, 2),
                     static_cast<uint64_t>(r.Int(i, 3)),
                     static_cast<uint64_t>(r.Int(i, 4)),
                     {}});
    }
    // The LEFT JOIN gives a null label for a pass without sources; that pass is kept with an empty
    // list.
    if (!r.IsNull(i, 5)) out.back().sources.push_back(r.Text(i, 5));
  }
  return {};
}

}  // namespace vorna3
