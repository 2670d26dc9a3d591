// A thin layer over libpq, PostgreSQL's C library: a connection made and
// used without blocking longer than asked (a stop request cancels what the
// server is doing), statements with binary parameters and results, arrays
// for a batch in one statement, and the server's errors turned into
// ArchiveStatus.
//
// Credentials never pass through here: a URL with a password is refused,
// and libpq takes the password where PostgreSQL clients take it (~/.pgpass,
// PGPASSFILE, a service file, PGPASSWORD). TLS is what the URL's sslmode
// asks; nothing here changes it.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"

namespace vorna3 {

// Type ids of the values sent and read (pg_type.oid, fixed in every server).
enum PgType : Oid {
  kPgBool = 16,
  kPgBytea = 17,
  kPgInt8 = 20,
  kPgInt2 = 21,
  kPgInt4 = 23,
  kPgText = 25,
};

// A one-dimensional array in PostgreSQL's binary form, for many rows in one
// statement (unnest($1::int8[], ...)).
class PgArray {
 public:
  explicit PgArray(PgType element) : element_(element) {}
  void Int8(int64_t v);
  void Int4(int32_t v);
  void Int2(int16_t v);
  void Bytes(std::span<const uint8_t> v);
  void Null();
  size_t size() const { return count_; }
  // The array's bytes: header, then each element's length and bytes.
  std::string Encode() const;
  Oid ArrayType() const;

 private:
  void Element(const void* data, int32_t length);
  PgType element_;
  std::string body_;
  size_t count_ = 0;
  bool nulls_ = false;
};

// The parameters of one statement, all sent in binary form.
class PgParams {
 public:
  PgParams& Int8(int64_t v);
  PgParams& Int4(int32_t v);
  PgParams& Bool(bool v);
  PgParams& Bytes(std::span<const uint8_t> v);
  PgParams& Text(std::string_view v);
  PgParams& Array(const PgArray& a);

  int Count() const { return static_cast<int>(values_.size()); }
  // Pointers into this object: valid while it lives unchanged.
  std::vector<const char*> Values() const;
  const std::vector<int>& Lengths() const { return lengths_; }
  const std::vector<Oid>& Types() const { return types_; }

 private:
  PgParams& Add(std::string bytes, Oid type);
  std::vector<std::string> values_;
  std::vector<Oid> types_;
  std::vector<int> lengths_;
};

// A statement's result, rows in binary form.
class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(PGresult* r) : r_(r, PQclear) {}
  // The statement ran (with or without rows).
  bool ok() const;
  int Rows() const { return r_ ? PQntuples(r_.get()) : 0; }
  bool IsNull(int row, int col) const { return PQgetisnull(r_.get(), row, col); }
  // An int2, int4, int8 or bool column (0 when NULL).
  int64_t Int(int row, int col) const;
  // Any column's bytes (a bytea's bytes, a text's characters): valid while
  // the result lives.
  std::span<const uint8_t> Bytes(int row, int col) const;
  std::string Text(int row, int col) const;
  // The SQLSTATE of a failure ("" when there is none).
  std::string State() const;
  // The server's primary message, or libpq's.
  std::string Message() const;
  PGresult* Handle() const { return r_.get(); }

 private:
  std::shared_ptr<PGresult> r_;
};

// A connection to one database.
class PgDb {
 public:
  PgDb() = default;
  ~PgDb();
  PgDb(const PgDb&) = delete;
  PgDb& operator=(const PgDb&) = delete;

  // Connects to `url` within the URL's connect_timeout (10 s without one),
  // giving up at once when `stop` says so. A URL with a password is refused
  // before anything is sent.
  bool Connect(const std::string& url, std::function<bool()> stop, ArchiveStatus& status);
  // Runs one statement and waits for its result; a stop request cancels it
  // on the server. The result tells whether it ran (Fail() words why not).
  PgResult Exec(const char* sql, const PgParams& params = {});
  // Runs statements (one or more, without parameters) and drops their
  // rows; false on failure.
  bool Run(const char* sql);

  // The status of a failed result (or of the last one), worded for the
  // user; the SQLSTATE is kept in LastState().
  ArchiveStatus Fail(const PgResult& r);
  ArchiveStatus Fail() { return Fail(last_); }
  const std::string& LastState() const { return lastState_; }
  // What was read changed meanwhile: the transaction is to be tried again.
  ArchiveStatus Changed() {
    lastState_ = "40001";
    return {ArchiveFault::Busy, "the archive " + location_ + " changed meanwhile"};
  }
  // The connection is gone: every later statement fails.
  bool Lost() const { return !conn_ || PQstatus(conn_) != CONNECTION_OK; }
  bool InTransaction() const;

  // The URL the archive is known by (the one connected to).
  const std::string& Location() const { return location_; }
  // The user and database connected as and to.
  std::string User() const { return conn_ ? PQuser(conn_) : ""; }
  std::string Database() const { return conn_ ? PQdb(conn_) : ""; }
  int ServerVersion() const { return conn_ ? PQserverVersion(conn_) : 0; }
  int busyMillis = 5000;

 private:
  bool Wait(bool forWrite);
  // Waits for the statement sent and reads its results.
  PgResult Results();
  PGconn* conn_ = nullptr;
  std::function<bool()> stop_;
  std::string location_;
  PgResult last_;
  std::string lastState_;
  friend class PgTx;
};

// A transaction, rolled back unless committed. Reads take one snapshot for
// all their statements; writes see what others committed before each
// statement, and the database's constraints decide between writers.
class PgTx {
 public:
  enum class Kind { Read, Write };
  PgTx(PgDb& db, Kind kind);
  ~PgTx();
  PgTx(const PgTx&) = delete;
  PgTx& operator=(const PgTx&) = delete;
  // False when it could not begin (db.Fail() tells why). A read inside a
  // transaction already open uses that one.
  bool Open() const { return open_ || nested_; }
  bool Commit();

 private:
  PgDb& db_;
  bool open_ = false;
  bool nested_ = false;
};

// Whether `location` names a PostgreSQL database (postgresql:// or
// postgres://).
bool IsPostgresUrl(std::string_view location);

// Why `url` cannot be used for a team archive ("" when it can): not a URL
// libpq reads, or one that holds a password.
std::string PostgresUrlProblem(const std::string& url);

}  // namespace vorna3
