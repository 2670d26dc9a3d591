// The problems `check` reports, as both stores collect them: the first 20
// said, and how many more there were.
#pragma once

#include <cstdint>
#include <string>

#include "archive/archive.h"

namespace vorna3 {

class CheckProblems {
 public:
  static constexpr size_t kMaxSaid = 20;

  explicit CheckProblems(CheckReport& r) : r_(r) {}
  ~CheckProblems() {
    if (more_) r_.problems.push_back("... and " + std::to_string(more_) + " more");
  }
  CheckProblems(const CheckProblems&) = delete;
  CheckProblems& operator=(const CheckProblems&) = delete;

  void Add(std::string text) {
    if (r_.problems.size() < kMaxSaid)
      r_.problems.push_back(std::move(text));
    else
      ++more_;
  }

 private:
  CheckReport& r_;
  uint64_t more_ = 0;
};

}  // namespace vorna3
