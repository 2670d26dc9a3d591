// A file's bytes, for the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "decoding/large_memory.h"

namespace vorna3 {

// Read-only bytes of a file and what keeps them alive.
struct FileBytes {
  std::span<const uint8_t> bytes;
  std::shared_ptr<const void> owner;
};

// A regular file is mapped read-only: nothing is copied, and the pages come
// from the page cache instead of fresh memory. Anything else (a pipe, a
// device) is read to its end. On failure returns false and sets `error` to
// the system's reason (e.g. "No such file or directory").
//
// A mapped file that another program cuts short while its bytes are still in
// use faults on the lost pages; capture files are written by appending.
bool OpenFileBytes(const std::string& path, FileBytes& out, std::string& error);

// Reads the file at `path` into fresh memory (the plain read the load is
// measured against).
struct ReadBytes {
  ByteBuffer data;
  size_t size = 0;
};
bool ReadFileBytes(const std::string& path, ReadBytes& out, std::string& error);

}  // namespace vorna3
