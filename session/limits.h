// Yellow and red limits per channel, and the level of a value against them.
//
// limits.ini, one line per channel, the four limits in rising order, each
// optional:
//
//   # bus voltage: red below 6.4, yellow below 6.8 or above 8.4, red above 8.6
//   197=6.4,6.8,8.4,8.6
//   198=,,45,55        no low limits
//
// A value below red low or above red high is red; otherwise below yellow low
// or above yellow high is yellow; otherwise nominal. A value on a limit is on
// the safe side of it.
#pragma once

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/channel_table.h"

namespace vorna3 {

enum class Level { Nominal, Yellow, Red };

// "nominal", "yellow", "red".
std::string_view LevelName(Level level);

struct ChannelLimits {
  std::optional<double> redLow, yellowLow, yellowHigh, redHigh;

  bool Empty() const { return !redLow && !yellowLow && !yellowHigh && !redHigh; }
  Level Of(double value) const;
  // Empty when the limits that are given rise (equal ones do), else why not.
  std::string OrderProblem() const;
  bool operator==(const ChannelLimits&) const = default;
};

// A channel's limits with every missing one at an infinity, which no value
// crosses: the level is a few comparisons, as it is asked for every sample.
struct LimitBounds {
  static constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double redLow = -kInfinity, yellowLow = -kInfinity;
  double yellowHigh = kInfinity, redHigh = kInfinity;

  static LimitBounds Of(const ChannelLimits& l) {
    return {l.redLow.value_or(-kInfinity), l.yellowLow.value_or(-kInfinity),
            l.yellowHigh.value_or(kInfinity), l.redHigh.value_or(kInfinity)};
  }
  Level LevelOf(double value) const {
    if (value < redLow || value > redHigh) return Level::Red;
    if (value < yellowLow || value > yellowHigh) return Level::Yellow;
    return Level::Nominal;
  }
};

inline Level ChannelLimits::Of(double value) const {
  return LimitBounds::Of(*this).LevelOf(value);
}

// The limits of every defined channel; a channel without limits is always
// nominal.
class LimitTable {
 public:
  const ChannelLimits* Of(int channel) const {
    const int i = ChannelIndex(channel);
    return i >= 0 && limits_[static_cast<size_t>(i)] ? &*limits_[static_cast<size_t>(i)] : nullptr;
  }
  Level LevelOf(int channel, double value) const {
    const int i = ChannelIndex(channel);
    return i < 0 ? Level::Nominal : LevelAt(static_cast<size_t>(i), value);
  }
  // The level of `value` on the channel at `index` in the channel table.
  Level LevelAt(size_t index, double value) const { return bounds_[index].LevelOf(value); }
  // `limits` for a defined channel; empty limits clear it.
  void Set(int channel, const ChannelLimits& limits);
  bool Empty() const;

 private:
  std::array<std::optional<ChannelLimits>, kChannelTable.size()> limits_;
  std::array<LimitBounds, kChannelTable.size()> bounds_{};  // the same, for levels
};

// A line of limits.ini that was left out, and why.
struct LimitProblem {
  int line;  // from 1
  std::string reason;
};

struct LimitsFile {
  LimitTable table;
  std::vector<LimitProblem> problems;
};

// Parses limits.ini's text. A bad line (not a defined channel, not four
// numbers or empty fields, limits out of order) is left out and said. A
// channel given twice takes the later line.
LimitsFile ParseLimits(std::string_view text);

// "limits.ini line 3: 999 is not a channel".
std::string LimitProblemText(const std::string& fileName, const LimitProblem& problem);

// The text of limits.ini with channel `channel`'s line set to `limits` (or
// removed for empty limits): every other line and comment stays as it was.
std::string WithLimits(std::string_view text, int channel, const ChannelLimits& limits);

// The four limits as a line's value: "6.4,6.8,8.4,8.6", ",,45,55".
std::string LimitsText(const ChannelLimits& limits);

// Follows each channel's level sample by sample: a new sample that takes the
// channel into another level is a crossing. Every channel starts nominal.
class LevelWatch {
 public:
  explicit LevelWatch(const LimitTable& table) : table_(&table) {}
  // The new level when `value` crosses into it; nullopt when it stays.
  // Inline: it runs for every sample of a followed pass.
  std::optional<Level> Sample(int channel, double value) {
    const int i = ChannelIndex(channel);
    if (i < 0) return std::nullopt;
    const Level now = table_->LevelAt(static_cast<size_t>(i), value);
    Level& was = levels_[static_cast<size_t>(i)];
    if (now == was) return std::nullopt;
    was = now;
    return now;
  }
  void Reset() { levels_.fill(Level::Nominal); }

 private:
  const LimitTable* table_;
  std::array<Level, kChannelTable.size()> levels_{};
};

}  // namespace vorna3
