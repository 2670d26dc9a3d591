// Reading a whole file into memory in one go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "decoding/large_memory.h"

namespace vorna3 {

struct FileBytes {
  ByteBuffer data;
  size_t size = 0;
};

// Reads the file at `path`. On failure returns false and sets `error` to the
// system's reason (e.g. "No such file or directory").
bool ReadFileBytes(const std::string& path, FileBytes& out, std::string& error);

}  // namespace vorna3
