#include "archive/archive.h"

#include "archive/sqlite_archive.h"

namespace vorna3 {

std::unique_ptr<Archive> OpenArchive(const std::string& location, const ArchiveOptions& options,
                                     ArchiveStatus& status) {
  if (location.starts_with("postgresql://") || location.starts_with("postgres://")) {
    status = {ArchiveFault::Failed,
              "archives on a database server are not supported by this version"};
    return nullptr;
  }
  return SqliteArchive::Open(location, options, status);
}

}  // namespace vorna3
