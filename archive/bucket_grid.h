// A trend's buckets as every store fills them: the asked span cut into equal
// parts, samples and whole tiles gathered into the part they fall in, and the
// count, extremes and exact mean of each written out at the end.
#pragma once

#include <vector>

#include "archive/archive.h"
#include "archive/archive_time.h"
#include "archive/exact_sum.h"
#include "archive/tiles.h"

namespace vorna3 {

class BucketGrid {
 public:
  // `span` as far as an archive can hold times; `out` cleared, then one
  // bucket per part unless nothing is asked (Empty()).
  BucketGrid(TimeSpan span, int count, std::vector<Bucket>& out);

  bool Empty() const { return acc_.empty(); }
  const TimeSpan& Span() const { return span_; }
  // The index in kTileLevels of the coarsest tiles no wider than a bucket
  // (each lies in one bucket or straddles one boundary), or -1 when buckets
  // are narrower than the finest tiles.
  int TopTileLevel() const;

  void AddSample(UtcMillis t, double value) {
    if (span_.Contains(t)) acc_[Of(t)].Add(value);
  }
  // True when the tile needs nothing more: its frames lie outside the span,
  // or within one bucket, which took its field whole. False when it straddles
  // a boundary or an end of the span and must be taken apart.
  bool TakeTile(const TileStats& t, size_t field);

  // Writes each bucket's count, minimum, maximum and mean.
  void Finish();

 private:
  struct Accumulator {
    uint64_t count = 0;
    double min = 0, max = 0;
    ExactSum sum;
    void Add(double v);
  };
  int64_t Of(UtcMillis t) const;

  TimeSpan span_;
  __int128 length_ = 0;
  std::vector<Bucket>& out_;
  std::vector<Accumulator> acc_;
};

}  // namespace vorna3
