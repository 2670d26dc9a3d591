/*
 * Cuts a time span into buckets and gathers a channel's values into them, either one sample at a
 * time or as whole precomputed tiles, then writes each bucket's count, extremes and mean. Bucket
 * starts and the bucket of a time come from the same integer formula, using 128-bit products so
 * spans near the archive's limits cannot overflow. Sums go through ExactSum, so the mean does not
 * depend on the order of adding.
 */
#include "archive/bucket_grid.h"

#include <algorithm>

namespace vorna3 {

BucketGrid::BucketGrid(TimeSpan span, int count, std::vector<Bucket>& out) : out_(out) {
  out.clear();
  // Clamped to the times an archive can hold, so the open ends of kWholeMission become real
  // limits.
  span_.from = std::max(span.from, kEarliestTime);
  span_.to = std::min(span.to, kLatestTime + 1);
  if (count <= 0 || span_.from >= span_.to) return;
  length_ = static_cast<__int128>(span_.to) - span_.from;
  const auto start = [&](int64_t i) {
    // Example: span 0 to 10 with 3 buckets gives starts 0, 3 and 6 and an end of 10, so the
    // buckets are 3, 3 and 4 ms wide.
    return static_cast<UtcMillis>(span_.from + length_ * i / count);
  };
  out.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out[i] = {start(i), start(i + 1), 0, 0, 0, 0};
  acc_.resize(out.size());
}

int BucketGrid::TopTileLevel() const {
  // The floor of length / count is the narrowest bucket's width.
  const auto width = static_cast<UtcMillis>(length_ / static_cast<int64_t>(acc_.size()));
  int top = -1;
  for (int l = 0; l < static_cast<int>(std::size(kTileLevels)); ++l)
    if ((UtcMillis{1} << kTileLevels[l]) <= width) top = l;
  return top;
}

int64_t BucketGrid::Of(UtcMillis t) const {
  const auto count = static_cast<int64_t>(out_.size());
  // The proportional estimate can be one off against the rounded starts; the loops move it to the
  // last bucket whose start is at or before t.
  auto i = static_cast<int64_t>((static_cast<__int128>(t) - span_.from) * count / length_);
  while (i > 0 && out_[i].start > t) --i;
  while (i + 1 < count && out_[i + 1].start <= t) ++i;
  return i;
}

void BucketGrid::Accumulator::Add(double v) {
  if (count == 0 || v < min) min = v;
  if (count == 0 || v > max) max = v;
  ++count;
  sum.Add(v);
}

bool BucketGrid::TakeTile(const TileStats& t, size_t field) {
  if (t.last < span_.from || t.first >= span_.to) return true;
  // A tile only partly inside the span, or one whose frames fall in two buckets, is left to the
  // caller to split into samples.
  if (!span_.Contains(t.first) || !span_.Contains(t.last)) return false;
  const int64_t b = Of(t.first);
  if (b != Of(t.last)) return false;
  Accumulator& a = acc_[b];
  const FieldStats& f = t.fields[field];
  if (a.count == 0 || f.min < a.min) a.min = f.min;
  if (a.count == 0 || f.max > a.max) a.max = f.max;
  a.count += t.count;
  a.sum.Add(f.sum);
  return true;
}

void BucketGrid::Finish() {
  for (size_t i = 0; i < acc_.size(); ++i) {
    out_[i].count = acc_[i].count;
    // Empty buckets keep min, max and mean at 0.
    if (!acc_[i].count) continue;
    out_[i].min = acc_[i].min;
    out_[i].max = acc_[i].max;
    out_[i].mean = acc_[i].sum.Value() / static_cast<double>(acc_[i].count);
  }
}

}  // namespace vorna3
