// What the trend chart asks the archive for and gets back: for each channel
// drawn, the minimum, maximum and mean of every pixel column of a span
// (Archive::Buckets), or every sample of the span (Archive::Samples) when
// there are no more of them than pixel columns. The queries run in the
// archive's worker thread; a request that a newer one has replaced stops
// before its next query.
#pragma once

#include <functional>
#include <vector>

#include "archive/archive.h"

namespace vorna3::ui {

struct TrendRequest {
  uint64_t generation = 0;  // increases with every request of a chart
  std::vector<int> channels;
  TimeSpan span;             // from < to
  int buckets = 1;           // equal parts of `span`
  uint64_t sampleLimit = 0;  // at most this many samples: every sample instead
};

// The data of one channel over a span.
struct ChannelTrend {
  int channel = 0;
  TimeSpan span;
  bool exact = false;           // `samples` hold every sample of the span
  std::vector<Bucket> buckets;  // when not exact: `span` in equal parts
  std::vector<TrendSample> samples;
  uint64_t count = 0;  // samples in the span
  // The span's samples fall between these (count > 0).
  double min = 0;
  double max = 0;

  // Milliseconds per bucket (0 when exact).
  double BucketMillis() const;
  // The smallest and largest value in [from, to); false when there is none.
  bool Range(TimeSpan view, double& lo, double& hi) const;
};

struct TrendReply {
  uint64_t generation = 0;
  std::vector<ChannelTrend> channels;  // in the order asked for
  ArchiveStatus status;
  bool stale = false;  // given up for a newer request
};

// Runs the queries of `request`; `stale` is asked before each query.
TrendReply FetchTrend(Archive& archive, const TrendRequest& request,
                      const std::function<bool()>& stale);

}  // namespace vorna3::ui
