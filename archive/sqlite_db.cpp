/*
 * Wraps a sqlite3 connection: Db opens it, keeps prepared statements keyed by the address of their
 * SQL text, and turns result codes into ArchiveStatus messages for the user. Run steps and resets
 * a statement in one call.
 */
#include "archive/sqlite_db.h"

namespace vorna3 {

Db::~Db() {
  // Statements are finalized before the connection they belong to is closed.
  stmts_.clear();
  if (db_) sqlite3_close_v2(db_);
}

bool Db::Open(const std::string& path, bool create, ArchiveStatus& status) {
  path_ = path;
  // NOMUTEX means the connection must be used by only one thread at a time.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (create) flags |= SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    status = StatusOf(rc);
    return false;
  }
  // Extended codes are on, so StatusOf masks with 0xFF: SQLITE_BUSY_SNAPSHOT (517) maps to
  // SQLITE_BUSY (5).
  sqlite3_extended_result_codes(db_, 1);
  return true;
}

Stmt* Db::Prepare(const char* sql) {
  // The key is the pointer, not the text, so callers pass literals that outlive the Db.
  auto it = stmts_.find(sql);
  if (it != stmts_.end()) return &it->second;
  sqlite3_stmt* s = nullptr;
  // A failed prepare is not cached and is tried again on the next call.
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
    return nullptr;
  return &stmts_.emplace(sql, Stmt(s)).first->second;
}

bool Db::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

ArchiveStatus Db::StatusOf(int code) const {
  const std::string what = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return {ArchiveFault::Busy, "the archive " + path_ +
                                      " is busy: another program has held it for more than " +
                                      std::to_string(busyMillis_ / 1000) + " s"};
    case SQLITE_NOTADB:
      return {ArchiveFault::NotAnArchive,
              path_ + " is not an archive of this program (not a database)"};
    case SQLITE_CORRUPT:
      return {ArchiveFault::Corrupt, "the archive " + path_ + " is damaged (" + what + ")"};
    case SQLITE_READONLY:
      return {ArchiveFault::Unwritable,
              "the archive " + path_ + " cannot be written (" + what + ")"};
    case SQLITE_FULL:
      return {ArchiveFault::Unwritable,
              "the archive " + path_ + " cannot be written: the disk is full"};
    case SQLITE_CANTOPEN:
      return {ArchiveFault::Failed, "cannot open the archive " + path_ + " (" + what + ")"};
    default:
      return {ArchiveFault::Failed, "the archive " + path_ + ": " + what};
  }
}

bool Run(Stmt& s, int* code) {
  const int rc = s.Step();
  s.Reset();
  if (code) *code = rc;
  // SQLITE_ROW also counts as success, but only the first row is stepped.
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

}  // namespace vorna3
