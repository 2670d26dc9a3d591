// A thin layer over the sqlite3 C library: a connection, prepared statements
// kept for reuse, and SQLite's result codes turned into ArchiveStatus.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "archive/archive.h"

namespace vorna3 {

// A prepared statement, reset after each use.
class Stmt {
 public:
  Stmt() = default;
  explicit Stmt(sqlite3_stmt* s) : s_(s) {}
  Stmt(Stmt&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
  Stmt& operator=(Stmt&& o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Stmt() { sqlite3_finalize(s_); }

  Stmt& Bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& Bind(int i, std::string_view v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& BindBlob(int i, std::span<const uint8_t> v) {
    sqlite3_bind_blob(s_, i, v.empty() ? "" : static_cast<const void*>(v.data()),
                      static_cast<int>(v.size()), SQLITE_STATIC);
    return *this;
  }
  Stmt& BindNull(int i) {
    sqlite3_bind_null(s_, i);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(s_); }
  void Reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }

  int64_t Int(int col) const { return sqlite3_column_int64(s_, col); }
  bool IsNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
  std::string Text(int col) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
  }
  // Valid until the next Step or Reset.
  std::span<const uint8_t> Blob(int col) const {
    const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(s_, col));
    return {b, b ? static_cast<size_t>(sqlite3_column_bytes(s_, col)) : 0};
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// An open database and its prepared statements.
class Db {
 public:
  Db() = default;
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Opens `path` read-write (made when `create`); `status` tells why not.
  bool Open(const std::string& path, bool create, ArchiveStatus& status);
  sqlite3* Handle() const { return db_; }
  const std::string& Path() const { return path_; }

  // The statement for `sql`, prepared once and kept; nullptr on failure
  // (Failure() tells why). Statements with equal text share one: use it
  // fully before preparing it again.
  Stmt* Prepare(const char* sql);
  // Runs statements without results; false on failure.
  bool Exec(const char* sql);

  // The last error as a status, worded for the user.
  ArchiveStatus Failure() const { return StatusOf(sqlite3_extended_errcode(db_)); }
  ArchiveStatus StatusOf(int code) const;

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
  std::unordered_map<const char*, Stmt> stmts_;
  int busyMillis_ = 5000;
  friend class SqliteArchive;
};

// A write transaction, taken at once (a busy archive waits here, up to the
// busy timeout), rolled back unless committed.
class WriteTx {
 public:
  explicit WriteTx(Db& db) : db_(db), open_(db.Exec("BEGIN IMMEDIATE")) {}
  ~WriteTx() {
    if (open_) db_.Exec("ROLLBACK");
  }
  WriteTx(const WriteTx&) = delete;
  WriteTx& operator=(const WriteTx&) = delete;
  bool Open() const { return open_; }
  bool Commit() {
    if (!db_.Exec("COMMIT")) return false;
    open_ = false;
    return true;
  }

 private:
  Db& db_;
  bool open_;
};

// A read transaction: one snapshot of the archive for a whole query. Inside
// a transaction already open, nothing.
class ReadTx {
 public:
  explicit ReadTx(Db& db)
      : db_(db), open_(sqlite3_get_autocommit(db.Handle()) && db.Exec("BEGIN")) {}
  ~ReadTx() {
    if (open_) db_.Exec("COMMIT");
  }
  ReadTx(const ReadTx&) = delete;
  ReadTx& operator=(const ReadTx&) = delete;

 private:
  Db& db_;
  bool open_;
};

// Steps a statement that gives no rows; false (and the code in `code`) on
// failure. The statement is reset either way.
bool Run(Stmt& s, int* code = nullptr);

}  // namespace vorna3
