/*
 * Fingerprints a file about to be archived. Stat opens it, reads up to kFingerprintHeadBytes of
 * its start, records its size, a hash of that head and its modification time in milliseconds, then
 * resolves its absolute path. Name takes the last component of that path.
 */
#include "archive/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vorna3 {

namespace {

// FNV-1a: the same on every build, as it is kept in the archive.
uint64_t StableHash(const char* p, size_t n) {
  // The FNV-1a offset basis and, below, its prime. Changing either changes every head_hash already
  // stored.
  uint64_t h = 0xcbf29ce484222325u;
  for (size_t i = 0; i < n; ++i) {
    h ^= static_cast<uint8_t>(p[i]);
    h *= 0x100000001b3u;
  }
  return h;
}

}  // namespace

bool SourceFile::Stat(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = std::strerror(EISDIR);
    return false;
  }
  std::vector<char> head(kFingerprintHeadBytes);
  size_t got = 0;
  // Reads until the head is full or the file ends, retrying on EINTR. A file shorter than the head
  // leaves got below head.size(), and only those bytes are hashed.
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  fingerprint_.size = static_cast<uint64_t>(st.st_size);
  fingerprint_.headHash = StableHash(head.data(), got);
  // Whole seconds times 1000 plus nanoseconds cut to milliseconds: 12 s and 345678901 ns give
  // 12345.
  fingerprint_.modified =
      static_cast<UtcMillis>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  char resolved[PATH_MAX];
  // When realpath fails, the path as given is kept as the identity.
  absolute_ = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
  return true;
}

std::string SourceFile::Name() const {
  const size_t slash = absolute_.rfind('/');
  return slash == std::string::npos ? absolute_ : absolute_.substr(slash + 1);
}

}  // namespace vorna3
