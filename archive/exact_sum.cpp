/*
 * Keeps a sum as non-overlapping partials. Add folds each value through the partials with exact
 * two-sums, and Value adds them back from the largest down, then corrects the last rounding.
 */
#include "archive/exact_sum.h"

#include <cmath>
#include <utility>

namespace vorna3 {

void ExactSum::Add(double x) {
  double* p = spill_.empty() ? inline_ : spill_.data();
  size_t kept = 0;
  for (size_t j = 0; j < size_; ++j) {
    double y = p[j];
    if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
    const double hi = x + y;
    // lo is the exact rounding error of hi, so hi + lo equals x + y; zero errors are dropped,
    // which keeps the partials few.
    const double lo = y - (hi - x);
    if (lo != 0.0) p[kept++] = lo;
    x = hi;
  }
  // A full inline array cannot take the extra partial, so the partials move to spill_ first.
  if (spill_.empty() && kept == kInline) {
    spill_.assign(inline_, inline_ + kInline);
    p = nullptr;
  }
  if (!spill_.empty()) {
    spill_.resize(kept);
    spill_.push_back(x);
  } else {
    p[kept] = x;
  }
  size_ = kept + 1;
}

double ExactSum::Value() const {
  const double* p = data();
  size_t n = size_;
  if (n == 0) return 0.0;
  double hi = p[--n];
  double lo = 0.0;
  // From the largest partial down, while the sum stays exact.
  while (n > 0) {
    const double x = hi;
    const double y = p[--n];
    hi = x + y;
    lo = y - (hi - x);
    if (lo != 0.0) break;
  }
  // Round half to even across the partials left below.
  if (n > 0 && ((lo < 0.0 && p[n - 1] < 0.0) || (lo > 0.0 && p[n - 1] > 0.0))) {
    const double y = lo * 2.0;
    const double x = hi + y;
    if (y == x - hi) hi = x;
  }
  return hi;
}

}  // namespace vorna3
