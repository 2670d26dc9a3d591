/*
 * Compares the passes kept with those cut from the frames, position by position, and reports each
 * mismatch through CheckProblems, which caps how many are spelled out.
 */
#include "archive/cut_pass.h"

#include <algorithm>
#include <string>

#include "archive/archive_time.h"

namespace vorna3 {

namespace {

// Reads like "first..last (n frames, m telemetry, sources 3 7)".
std::string PassText(const CutPass& c) {
  std::string t = FormatUtcMillis(c.first) + ".." + FormatUtcMillis(c.last) + " (" +
                  std::to_string(c.frames) + " frames, " + std::to_string(c.telemetry) +
                  " telemetry, sources";
  for (const int64_t s : c.sources) t += ' ' + std::to_string(s);
  return t + ')';
}

}  // namespace

void CheckPasses(const std::vector<CutPass>& cut, const std::vector<CutPass>& kept,
                 CheckProblems& problems) {
  // Runs to the end of the longer list, so extra kept passes and extra cut passes are each
  // reported.
  for (size_t i = 0; i < std::max(cut.size(), kept.size()); ++i) {
    if (i < cut.size() && i < kept.size() && cut[i] == kept[i]) continue;
    if (i < kept.size() && i < cut.size())
      problems.Add("pass " + PassText(kept[i]) + " should be " + PassText(cut[i]));
    else if (i < kept.size())
      problems.Add("pass " + PassText(kept[i]) + " has no frames");
    else
      problems.Add("the frames of " + PassText(cut[i]) + " have no pass");
  }
}

}  // namespace vorna3
