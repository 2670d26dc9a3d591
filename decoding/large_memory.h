// Memory for the large per-load arrays (file contents, per-frame records).
// Blocks of 2 MiB and more are mapped directly and marked for transparent
// huge pages: a 50 MB capture then costs a few dozen page faults instead of
// some twelve thousand, which is a large part of a load's time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace vorna3 {

void* AllocateLarge(size_t bytes);
void FreeLarge(void* p, size_t bytes);

template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { FreeLarge(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// A byte buffer from AllocateLarge that remembers its size for freeing.
struct LargeFree {
  size_t bytes = 0;
  void operator()(uint8_t* p) const { FreeLarge(p, bytes); }
};
using ByteBuffer = std::unique_ptr<uint8_t[], LargeFree>;
inline ByteBuffer AllocateBytes(size_t bytes) {
  return ByteBuffer(static_cast<uint8_t*>(AllocateLarge(bytes)), LargeFree{bytes});
}

}  // namespace vorna3
