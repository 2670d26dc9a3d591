#include "sources/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorna3 {

bool ReadFileBytes(const std::string& path, FileBytes& out, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Regular files are read at their size, plus one byte so that the read
  // which finds the end of the file does not make the buffer grow; anything
  // else (a pipe) grows.
  size_t capacity = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 0;
  if (capacity <= 1) capacity = 64 * 1024;
  ByteBuffer data = AllocateBytes(capacity);
  size_t size = 0;
  for (;;) {
    if (size == capacity) {
      // The file grew or is not regular: make room and read on.
      ByteBuffer bigger = AllocateBytes(capacity * 2);
      std::memcpy(bigger.get(), data.get(), size);
      data = std::move(bigger);
      capacity *= 2;
    }
    const ssize_t n = ::read(fd, data.get() + size, capacity - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  ::close(fd);
  out.data = std::move(data);
  out.size = size;
  return true;
}

}  // namespace vorna3
