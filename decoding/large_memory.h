// Memory for the large per-load arrays (per-frame records, reception times).
// Blocks of 2 MiB and more are mapped directly and marked for transparent
// huge pages: a large load then costs a few dozen page faults instead of
// thousands.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorna3 {

void* AllocateLarge(size_t bytes);
void FreeLarge(void* p, size_t bytes);

// A byte buffer from AllocateLarge that remembers its size for freeing.
struct LargeFree {
  size_t bytes = 0;
  void operator()(uint8_t* p) const { FreeLarge(p, bytes); }
};
using ByteBuffer = std::unique_ptr<uint8_t[], LargeFree>;
inline ByteBuffer AllocateBytes(size_t bytes) {
  return ByteBuffer(static_cast<uint8_t*>(AllocateLarge(bytes)), LargeFree{bytes});
}

// An append-only array that never moves its elements: it grows by chunks,
// each twice as large as the one before up to about 2 MiB, then 2 MiB at a
// time, so growing never copies and memory is taken only for what is
// appended (chunks of 2 MiB and more are mapped, and the kernel hands out
// their pages as they are first written). Element i stays at the same
// address for the array's life, or until DropBefore lets it go.
template <class T>
class ChunkedVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  ChunkedVector() = default;
  ChunkedVector(const ChunkedVector&) = delete;
  ChunkedVector& operator=(const ChunkedVector&) = delete;
  ~ChunkedVector() {
    for (size_t c = 0; c < chunks_.size(); ++c) FreeLarge(chunks_[c], ChunkElements(c) * sizeof(T));
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void push_back(const T& value) {
    if (next_ == chunkEnd_) Grow();
    *next_++ = value;
    ++size_;
  }
  T& back() { return *Locate(size_ - 1); }
  const T& back() const { return *Locate(size_ - 1); }
  const T& operator[](size_t i) const { return *Locate(i); }
  T& operator[](size_t i) { return *Locate(i); }

  // Lets go of the memory of elements before `n` where whole chunks hold
  // nothing else; those elements must not be read again. Indexes stay.
  void DropBefore(size_t n) {
    for (size_t c = dropped_; c + 1 < chunks_.size() && ChunkStart(c + 1) <= n; ++c) {
      FreeLarge(chunks_[c], ChunkElements(c) * sizeof(T));
      chunks_[c] = nullptr;
      dropped_ = c + 1;
    }
  }

 private:
  static constexpr size_t kFirst = 4096 / sizeof(T) ? 4096 / sizeof(T) : 1;
  static constexpr size_t kDoublings = 9;  // chunks 0..8 double; from 9 on they stay
  static constexpr size_t kLargest = kFirst << kDoublings;
  static constexpr size_t kLargestFrom = kFirst * ((size_t{1} << kDoublings) - 1);
  static constexpr size_t ChunkElements(size_t chunk) {
    return chunk < kDoublings ? kFirst << chunk : kLargest;
  }
  static constexpr size_t ChunkStart(size_t chunk) {
    return chunk < kDoublings ? kFirst * ((size_t{1} << chunk) - 1)
                              : kLargestFrom + (chunk - kDoublings) * kLargest;
  }

  // Chunk c < 9 holds elements kFirst * (2^c - 1) .. kFirst * (2^(c+1) - 1) - 1.
  T* Locate(size_t i) const {
    if (i >= kLargestFrom) {
      const size_t j = i - kLargestFrom;
      return chunks_[kDoublings + j / kLargest] + j % kLargest;
    }
    const size_t scaled = i / kFirst + 1;
    const size_t c = static_cast<size_t>(std::bit_width(scaled)) - 1;
    return chunks_[c] + (i - kFirst * ((size_t{1} << c) - 1));
  }
  void Grow() {
    const size_t c = chunks_.size();
    chunks_.push_back(static_cast<T*>(AllocateLarge(ChunkElements(c) * sizeof(T))));
    next_ = chunks_.back();
    chunkEnd_ = next_ + ChunkElements(c);
  }

  std::vector<T*> chunks_;
  size_t dropped_ = 0;  // chunks before this one are freed
  size_t size_ = 0;
  T* next_ = nullptr;  // where the next element goes, in the last chunk
  T* chunkEnd_ = nullptr;
};

}  // namespace vorna3
