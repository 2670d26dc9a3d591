#include "sources/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "decoding/large_memory.h"

namespace vorna3 {

namespace {

// A file read into fresh memory.
struct ReadBytes {
  ByteBuffer data;
  size_t size = 0;
};

// Opens `path` for reading; fails for a directory.
int OpenForReading(const std::string& path, struct stat& st, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads `fd` to its end into `out`; `capacity` is the first guess.
bool ReadToEnd(int fd, size_t capacity, ReadBytes& out, std::string& error) {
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
      return false;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  out.data = std::move(data);
  out.size = size;
  return true;
}

class Mapping {
 public:
  Mapping(void* address, size_t size) : address_(address), size_(size) {}
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() { ::munmap(address_, size_); }

 private:
  void* address_;
  size_t size_;
};

}  // namespace

bool OpenFileBytes(const std::string& path, KeptBytes& out, std::string& error) {
  struct stat st {};
  const int fd = OpenForReading(path, st, error);
  if (fd < 0) return false;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    const size_t size = static_cast<size_t>(st.st_size);
    // Populated at once: the reader goes through every page anyway.
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p != MAP_FAILED) {
      ::close(fd);
      out.bytes = {static_cast<const uint8_t*>(p), size};
      out.owner = std::make_shared<Mapping>(p, size);
      return true;
    }
  }
  // Not mappable (a pipe, a device, an empty file): read it. Regular files
  // are read at their size, plus one byte so that the read which finds the
  // end of the file does not make the buffer grow.
  auto read = std::make_shared<ReadBytes>();
  const bool ok =
      ReadToEnd(fd, S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 0, *read, error);
  ::close(fd);
  if (!ok) return false;
  out.bytes = {read->data.get(), read->size};
  out.owner = std::move(read);
  return true;
}

}  // namespace vorna3
