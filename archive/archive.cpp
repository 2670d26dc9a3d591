/*
 * Gives the base Archive's three sending methods a default that fails with the same message naming
 * the archive's location, and lets OpenArchive hand a location to the PostgreSQL archive when
 * IsPostgresUrl accepts it and to the SQLite archive otherwise.
 */
#include "archive/archive.h"

#include "archive/pg_archive.h"
#include "archive/pg_db.h"
#include "archive/sqlite_archive.h"

namespace vorna3 {

namespace {

// Failed rather than Busy, so a front end tells the user instead of trying again later.
ArchiveStatus NoSending(const Archive& a) {
  return {ArchiveFault::Failed, "the archive " + a.Location() + " keeps no record of sending"};
}

}  // namespace

ArchiveStatus Archive::UnsentFrames(const std::string&, const std::string&, size_t, FrameBatch&,
                                    int64_t&) {
  return NoSending(*this);
}

ArchiveStatus Archive::MarkSent(const std::string&, int64_t, uint64_t) {
  return NoSending(*this);
}

ArchiveStatus Archive::Waiting(const std::string&, const std::string&, uint64_t&) {
  return NoSending(*this);
}

std::unique_ptr<Archive> OpenArchive(const std::string& location, const ArchiveOptions& options,
                                     ArchiveStatus& status) {
  if (IsPostgresUrl(location)) return PgArchive::Open(location, options, status);
  return SqliteArchive::Open(location, options, status);
}

}  // namespace vorna3
