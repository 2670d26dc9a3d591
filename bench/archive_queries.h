// The same queries timed on either archive: one pass at full resolution, and
// the pass list.
#pragma once

#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "archive/archive.h"

namespace vorna3::bench {

// The samples of `channel` in the middle pass; counter "samples".
inline void TimeOnePass(benchmark::State& state, Archive& archive, int channel) {
  std::vector<PassInfo> passes;
  archive.Passes(passes);
  const PassInfo& pass = passes[passes.size() / 2];
  size_t samples = 0;
  for (auto _ : state) {
    samples = 0;
    const ArchiveStatus st = archive.Samples(channel, {pass.start, pass.end + 1},
                                             [&](std::span<const TrendSample> piece) {
                                               samples += piece.size();
                                               return true;
                                             });
    if (!st.ok()) state.SkipWithError(st.message.c_str());
  }
  state.counters["samples"] = static_cast<double>(samples);
}

// The whole pass list; counter "passes".
inline void TimePassList(benchmark::State& state, Archive& archive) {
  std::vector<PassInfo> passes;
  for (auto _ : state) {
    const ArchiveStatus st = archive.Passes(passes);
    if (!st.ok()) state.SkipWithError(st.message.c_str());
  }
  state.counters["passes"] = static_cast<double>(passes.size());
}

}  // namespace vorna3::bench
