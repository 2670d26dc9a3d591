/*
 * Requests below 2 MiB go to malloc and larger ones to an anonymous private mapping; FreeLarge
 * must get the same size to choose free or munmap.
 */
#include "decoding/large_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace vorna3 {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}

void* AllocateLarge(size_t bytes) {
  if (bytes < kHugePage) {
    // A request for zero bytes asks malloc for one, so a null result means only failure.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(p, bytes, MADV_HUGEPAGE);  // a hint; without it the pages are small
#endif
  return p;
}

void FreeLarge(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kHugePage)
    std::free(p);
  else
    ::munmap(p, bytes);
}

}  // namespace vorna3
