// A pass as the frames make it (cut where a gap is longer than the pass gap),
// with its sources' ids: what both stores cut, keep and check.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/archive.h"
#include "archive/check_problems.h"

namespace vorna3 {

struct CutPass {
  UtcMillis first, last;
  uint64_t frames, telemetry;
  std::vector<int64_t> sources;
  bool operator==(const CutPass&) const = default;
};

// `check`'s comparison of the passes kept with those the frames make: each
// difference said, in order.
void CheckPasses(const std::vector<CutPass>& cut, const std::vector<CutPass>& kept,
                 CheckProblems& problems);

}  // namespace vorna3
