// Bytes that stay in memory while something points into them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace vorna3 {

// Bytes kept while hex dump lines point into them (a mapped file, a copy
// block); `owner` keeps them alive.
struct KeptBytes {
  std::span<const uint8_t> bytes;
  std::shared_ptr<const void> owner;
};

}  // namespace vorna3
