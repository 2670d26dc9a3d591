/*
 * Fetches trend data for each requested channel. Buckets are fetched first, and their counts,
 * minimum and maximum are summed. When the total stays within sampleLimit, every sample is loaded
 * and replaces the buckets. `stale` is asked before each archive query, and if it says yes, the
 * reply comes back early marked stale. Range and BucketMillis then read the result while drawing.
 */
#include "ui/trend_data.h"

#include <algorithm>

namespace vorna3::ui {

double ChannelTrend::BucketMillis() const {
  // For example, a span of 0 to 60000 ms split into 600 buckets gives 100 ms per bucket.
  if (exact || buckets.empty()) return 0;
  return (static_cast<double>(span.to) - static_cast<double>(span.from)) /
         static_cast<double>(buckets.size());
}

// The binary searches need samples in time order and buckets in ascending order. The view is
// half-open, and empty buckets are skipped.
bool ChannelTrend::Range(TimeSpan view, double& lo, double& hi) const {
  bool any = false;
  const auto take = [&](double a, double b) {
    if (!any) {
      lo = a;
      hi = b;
      any = true;
    } else {
      lo = std::min(lo, a);
      hi = std::max(hi, b);
    }
  };
  if (exact) {
    const auto first =
        std::lower_bound(samples.begin(), samples.end(), view.from,
                         [](const TrendSample& s, UtcMillis t) { return s.time < t; });
    for (auto s = first; s != samples.end() && s->time < view.to; ++s) take(s->value, s->value);
  } else {
    const auto first = std::lower_bound(buckets.begin(), buckets.end(), view.from,
                                        [](const Bucket& b, UtcMillis t) { return b.end <= t; });
    for (auto b = first; b != buckets.end() && b->start < view.to; ++b)
      if (b->count > 0) take(b->min, b->max);
  }
  return any;
}

TrendReply FetchTrend(Archive& archive, const TrendRequest& request,
                      const std::function<bool()>& stale) {
  TrendReply reply;
  reply.generation = request.generation;
  for (const int channel : request.channels) {
    if (stale()) {
      reply.stale = true;
      return reply;
    }
    ChannelTrend trend;
    trend.channel = channel;
    trend.span = request.span;
    reply.status = archive.Buckets(channel, request.span, request.buckets, trend.buckets);
    // On an error the reply keeps the channels gathered so far and drops this one.
    if (!reply.status.ok()) return reply;
    bool first = true;
    for (const Bucket& b : trend.buckets) {
      if (b.count == 0) continue;
      trend.count += b.count;
      // The first non-empty bucket seeds min and max, so the default of 0 does not count. For
      // example, minima of -5 and -3 give -5.
      trend.min = first ? b.min : std::min(trend.min, b.min);
      trend.max = first ? b.max : std::max(trend.max, b.max);
      first = false;
    }
    // A channel with no samples passes this test even with sampleLimit 0, and it comes back exact
    // with no samples.
    if (trend.count <= request.sampleLimit) {
      // Few enough to draw one by one.
      if (stale()) {
        reply.stale = true;
        return reply;
      }
      trend.samples.reserve(trend.count);
      reply.status = archive.Samples(channel, request.span, [&](std::span<const TrendSample> s) {
        trend.samples.insert(trend.samples.end(), s.begin(), s.end());
        return true;
      });
      if (!reply.status.ok()) return reply;
      trend.exact = true;
      // Exact data is drawn from the samples alone, so the buckets' memory is released.
      trend.buckets.clear();
      trend.buckets.shrink_to_fit();
    }
    reply.channels.push_back(std::move(trend));
  }
  return reply;
}

}  // namespace vorna3::ui
