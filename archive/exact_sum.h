// An exact sum of doubles, rounded once at the end: the mean of a bucket is
// the same whichever tiles and samples it is put together from, and in
// whatever order (a plain running sum would differ in its last bits).
//
// The sum is kept as a few non-overlapping partials whose exact sum is the
// sum of every value added (Shewchuk's algorithm); Value() rounds it to the
// nearest double, ties to even.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vorna3 {

class ExactSum {
 public:
  void Add(double x);
  void Add(const ExactSum& other) {
    for (const double p : other.Partials()) Add(p);
  }
  // The exact sum, correctly rounded.
  double Value() const;
  // Increasing in magnitude, non-overlapping; none for a sum of nothing.
  std::span<const double> Partials() const { return {data(), size_}; }
  void Clear() {
    size_ = 0;
    spill_.clear();
  }

 private:
  static constexpr size_t kInline = 6;
  const double* data() const { return spill_.empty() ? inline_ : spill_.data(); }

  double inline_[kInline];
  std::vector<double> spill_;  // used once more than kInline partials are needed
  size_t size_ = 0;
};

}  // namespace vorna3
