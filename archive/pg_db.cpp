#include "archive/pg_db.h"

#include <poll.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace vorna3 {

namespace {

// How long a connection may take when neither the URL nor PGCONNECT_TIMEOUT
// says: a server that does not answer is unreachable, not waited for.
constexpr int kDefaultConnectSeconds = 10;
constexpr int kPollMillis = 100;

void PutBigEndian(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}

int64_t ReadBigEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  if (bytes < 8 && (v >> (8 * bytes - 1) & 1)) v |= ~uint64_t{0} << (8 * bytes);  // sign
  return static_cast<int64_t>(v);
}

// libpq's messages run over several lines: one line for the user, its
// lines parted by "; ".
std::string OneLine(std::string_view text) {
  std::string out;
  bool space = false, line = false;
  for (const char c : text) {
    if (c == '\n' || c == '\r') line = !out.empty();
    if (c == '\n' || c == '\t' || c == '\r' || c == ' ') {
      space = !out.empty();
      continue;
    }
    if (line) out += ';';
    if (space) out += ' ';
    space = line = false;
    out += c;
  }
  return out;
}

// The user part of postgresql://user:password@host/...: a password there.
bool UserInfoHasPassword(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return false;
  const std::string_view rest = url.substr(scheme + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
  const size_t at = authority.rfind('@');
  return at != std::string_view::npos &&
         authority.substr(0, at).find(':') != std::string_view::npos;
}

int ConnectSeconds(const std::string& url) {
  int seconds = kDefaultConnectSeconds;
  if (const char* env = std::getenv("PGCONNECT_TIMEOUT")) seconds = std::atoi(env);
  if (PQconninfoOption* opts = PQconninfoParse(url.c_str(), nullptr)) {
    for (const PQconninfoOption* o = opts; o->keyword; ++o)
      if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val && *o->val)
        seconds = std::atoi(o->val);
    PQconninfoFree(opts);
  }
  // As libpq takes it: 0 or less waits for ever, less than 2 s is 2 s.
  if (seconds <= 0) return 24 * 3600;
  return seconds < 2 ? 2 : seconds;
}

void NoNotices(void*, const char*) {}

}  // namespace

bool IsPostgresUrl(std::string_view location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::string PostgresUrlProblem(const std::string& url) {
  static const std::string kPassword =
      "the team archive's URL holds a password: PostgreSQL takes it from ~/.pgpass (or "
      "PGPASSFILE, a service file or PGPASSWORD), never from the URL";
  if (UserInfoHasPassword(url)) return kPassword;
  char* error = nullptr;
  PQconninfoOption* opts = PQconninfoParse(url.c_str(), &error);
  if (!opts) {
    std::string why = error ? OneLine(error) : "out of memory";
    PQfreemem(error);
    return "not a PostgreSQL URL: " + why;
  }
  bool password = false;
  for (const PQconninfoOption* o = opts; o->keyword; ++o)
    if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) password = true;
  PQconninfoFree(opts);
  return password ? kPassword : std::string();
}

// ---- Arrays and parameters ----

void PgArray::Element(const void* data, int32_t length) {
  PutBigEndian(body_, static_cast<uint32_t>(length), 4);
  if (length > 0) body_.append(static_cast<const char*>(data), static_cast<size_t>(length));
  ++count_;
}

void PgArray::Int8(int64_t v) {
  std::string b;
  PutBigEndian(b, static_cast<uint64_t>(v), 8);
  Element(b.data(), 8);
}

void PgArray::Int4(int32_t v) {
  std::string b;
  PutBigEndian(b, static_cast<uint32_t>(v), 4);
  Element(b.data(), 4);
}

void PgArray::Int2(int16_t v) {
  std::string b;
  PutBigEndian(b, static_cast<uint16_t>(v), 2);
  Element(b.data(), 2);
}

void PgArray::Bytes(std::span<const uint8_t> v) {
  Element(v.data(), static_cast<int32_t>(v.size()));
}

void PgArray::Null() {
  PutBigEndian(body_, 0xFFFFFFFFu, 4);
  ++count_;
  nulls_ = true;
}

Oid PgArray::ArrayType() const {
  switch (element_) {
    case kPgBool:
      return 1000;
    case kPgBytea:
      return 1001;
    case kPgInt2:
      return 1005;
    case kPgInt4:
      return 1007;
    case kPgText:
      return 1009;
    case kPgInt8:
      break;
  }
  return 1016;
}

std::string PgArray::Encode() const {
  // Dimensions, a flag for NULLs, the element type, then per dimension its
  // size and lower bound (none for an empty array).
  std::string out;
  PutBigEndian(out, count_ ? 1 : 0, 4);
  PutBigEndian(out, nulls_ ? 1 : 0, 4);
  PutBigEndian(out, element_, 4);
  if (count_) {
    PutBigEndian(out, count_, 4);
    PutBigEndian(out, 1, 4);
  }
  return out + body_;
}

PgParams& PgParams::Add(std::string bytes, Oid type) {
  types_.push_back(type);
  lengths_.push_back(static_cast<int>(bytes.size()));
  values_.push_back(std::move(bytes));
  return *this;
}

PgParams& PgParams::Int8(int64_t v) {
  std::string b;
  PutBigEndian(b, static_cast<uint64_t>(v), 8);
  return Add(std::move(b), kPgInt8);
}

PgParams& PgParams::Int4(int32_t v) {
  std::string b;
  PutBigEndian(b, static_cast<uint32_t>(v), 4);
  return Add(std::move(b), kPgInt4);
}

PgParams& PgParams::Bool(bool v) {
  return Add(std::string(1, v ? '\1' : '\0'), kPgBool);
}

PgParams& PgParams::Bytes(std::span<const uint8_t> v) {
  return Add(std::string(reinterpret_cast<const char*>(v.data()), v.size()), kPgBytea);
}

PgParams& PgParams::Text(std::string_view v) {
  return Add(std::string(v), kPgText);
}

PgParams& PgParams::Array(const PgArray& a) {
  return Add(a.Encode(), a.ArrayType());
}

std::vector<const char*> PgParams::Values() const {
  std::vector<const char*> out;
  for (const std::string& v : values_) out.push_back(v.data());
  return out;
}

// ---- Results ----

bool PgResult::ok() const {
  if (!r_) return false;
  const ExecStatusType s = PQresultStatus(r_.get());
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

int64_t PgResult::Int(int row, int col) const {
  if (IsNull(row, col)) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(PQgetvalue(r_.get(), row, col));
  const int length = PQgetlength(r_.get(), row, col);
  if (PQfformat(r_.get(), col) == 0) {
    // Text: a number, or t/f.
    if (length == 1 && (p[0] == 't' || p[0] == 'f')) return p[0] == 't';
    int64_t v = 0;
    std::from_chars(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(p) + length, v);
    return v;
  }
  return length == 1 || length == 2 || length == 4 || length == 8 ? ReadBigEndian(p, length) : 0;
}

std::span<const uint8_t> PgResult::Bytes(int row, int col) const {
  return {reinterpret_cast<const uint8_t*>(PQgetvalue(r_.get(), row, col)),
          static_cast<size_t>(PQgetlength(r_.get(), row, col))};
}

std::string PgResult::Text(int row, int col) const {
  const std::span<const uint8_t> b = Bytes(row, col);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

std::string PgResult::State() const {
  const char* s = r_ ? PQresultErrorField(r_.get(), PG_DIAG_SQLSTATE) : nullptr;
  return s ? s : "";
}

std::string PgResult::Message() const {
  if (!r_) return {};
  if (const char* m = PQresultErrorField(r_.get(), PG_DIAG_MESSAGE_PRIMARY)) return OneLine(m);
  return OneLine(PQresultErrorMessage(r_.get()));
}

// ---- The connection ----

PgDb::~PgDb() {
  if (conn_) PQfinish(conn_);
}

bool PgDb::Wait(bool forWrite) {
  const int fd = PQsocket(conn_);
  if (fd < 0) return false;
  pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
  ::poll(&p, 1, kPollMillis);
  return true;
}

bool PgDb::Connect(const std::string& url, std::function<bool()> stop, ArchiveStatus& status) {
  location_ = url;
  stop_ = std::move(stop);
  if (const std::string why = PostgresUrlProblem(url); !why.empty()) {
    status = {ArchiveFault::Failed, why};
    return false;
  }
  // Defaults the URL may override (dbname, the URL, is read last): a name
  // for the server's activity list, and keepalives so that a peer that went
  // away is noticed.
  const char* const keys[] = {"fallback_application_name", "keepalives_idle", "keepalives_interval",
                              "keepalives_count",          "dbname",          nullptr};
  const char* const values[] = {"vorna3", "30", "10", "3", url.c_str(), nullptr};
  conn_ = PQconnectStartParams(keys, values, 1);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(ConnectSeconds(url));
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;
  std::string why;
  if (!conn_) {
    why = "out of memory";
  } else if (PQstatus(conn_) == CONNECTION_BAD) {
    why = OneLine(PQerrorMessage(conn_));
  } else {
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
      if (stop_ && stop_()) {
        why = "stopped";
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        why = "no answer within " + std::to_string(ConnectSeconds(url)) + " s";
        break;
      }
      const int fd = PQsocket(conn_);
      pollfd p{fd, static_cast<short>(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
      if (fd >= 0 && ::poll(&p, 1, kPollMillis) == 0) continue;
      state = PQconnectPoll(conn_);
    }
    if (state == PGRES_POLLING_FAILED) why = OneLine(PQerrorMessage(conn_));
  }
  if (state != PGRES_POLLING_OK) {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    status = {ArchiveFault::Unreachable, "the archive " + url + " cannot be reached: " + why};
    return false;
  }
  PQsetNoticeProcessor(conn_, NoNotices, nullptr);
  return true;
}

PgResult PgDb::Exec(const char* sql, const PgParams& params) {
  lastState_.clear();
  last_ = PgResult();
  if (Lost()) return last_;
  const std::vector<const char*> values = params.Values();
  const std::vector<int> formats(static_cast<size_t>(params.Count()), 1);
  if (!PQsendQueryParams(conn_, sql, params.Count(), params.Types().data(), values.data(),
                         params.Lengths().data(), formats.data(), 1))
    return last_;
  return Results();
}

bool PgDb::Run(const char* sql) {
  lastState_.clear();
  last_ = PgResult();
  if (Lost() || !PQsendQuery(conn_, sql)) return false;
  return Results().ok();
}

PgResult PgDb::Results() {
  bool cancelled = false;
  while (PQisBusy(conn_)) {
    if (!cancelled && stop_ && stop_()) {
      // The server stops the statement; its error result follows.
      cancelled = true;
      if (PGcancel* c = PQgetCancel(conn_)) {
        char error[256];
        PQcancel(c, error, sizeof error);
        PQfreeCancel(c);
      }
    }
    if (!Wait(false) || !PQconsumeInput(conn_)) break;
  }
  // Every result is read; a failure is the one kept.
  while (PGresult* r = PQgetResult(conn_)) {
    PgResult result(r);
    if (!last_.Handle() || (last_.ok() && !result.ok())) last_ = result;
  }
  return last_;
}

bool PgDb::InTransaction() const {
  return conn_ && PQtransactionStatus(conn_) != PQTRANS_IDLE;
}

ArchiveStatus PgDb::Fail(const PgResult& r) {
  const std::string state = r.State();
  lastState_ = state;
  std::string message = r.ok() ? "the transaction was rolled back" : r.Message();
  if (message.empty() && conn_) message = OneLine(PQerrorMessage(conn_));
  if (message.empty()) message = "the connection is gone";
  const std::string name = "the archive " + location_;
  if (Lost() || state.starts_with("08") || state == "57P01" || state == "57P02" || state == "57P03")
    return {ArchiveFault::Unreachable, name + " cannot be reached: " + message};
  if (state == "55P03")
    return {ArchiveFault::Busy, name + " is busy: another program has held it for more than " +
                                    std::to_string(busyMillis / 1000) + " s"};
  if (state == "40P01" || state == "40001")
    return {ArchiveFault::Busy, name + " is busy: " + message};
  if (state == "53100")
    return {ArchiveFault::Unwritable, name + " cannot be written: the server's disk is full"};
  if (state == "25006") return {ArchiveFault::Unwritable, name + " cannot be written: " + message};
  if (state == "XX001" || state == "XX002")
    return {ArchiveFault::Corrupt, name + " is damaged (" + message + ")"};
  if (state == "57014") return {ArchiveFault::Failed, name + ": stopped"};
  return {ArchiveFault::Failed, name + ": " + message};
}

// ---- Transactions ----

PgTx::PgTx(PgDb& db, Kind kind) : db_(db) {
  if (kind == Kind::Read && db.InTransaction()) {
    nested_ = true;
    return;
  }
  open_ = db.Run(kind == Kind::Read ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY" : "BEGIN");
}

PgTx::~PgTx() {
  if (open_ && !db_.Lost()) {
    // The failure that ended the transaction stays the one reported.
    const PgResult failure = db_.last_;
    const std::string state = db_.lastState_;
    db_.Exec("ROLLBACK");
    db_.last_ = failure;
    db_.lastState_ = state;
  }
}

bool PgTx::Commit() {
  if (nested_) return true;
  const PgResult r = db_.Exec("COMMIT");
  open_ = false;
  if (!r.ok()) return false;
  // A transaction that failed earlier ends with ROLLBACK, not an error.
  if (std::strcmp(PQcmdStatus(r.Handle()), "COMMIT") == 0) return true;
  db_.lastState_ = "40001";
  return false;
}

}  // namespace vorna3
