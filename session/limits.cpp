/*
 * Parses limits.ini text into a LimitTable, checks that each channel's limits rise, and rewrites
 * the file text with one channel's line replaced. Each line passes through ReadIniLine,
 * LineChannel and ParseValue; a bad line becomes a LimitProblem with its line number instead of
 * stopping the parse.
 */
#include "session/limits.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "settings/ini_text.h"

namespace vorna3 {

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::Nominal:
      return "nominal";
    case Level::Yellow:
      return "yellow";
    case Level::Red:
      return "red";
  }
  // Reached only for a value outside the three enumerators; it gives an empty name.
  return {};
}

std::string ChannelLimits::OrderProblem() const {
  // The given limits in their order must not fall.
  const std::optional<double> all[] = {redLow, yellowLow, yellowHigh, redHigh};
  static constexpr const char* kNames[] = {"red low", "yellow low", "yellow high", "red high"};
  int last = -1;
  for (int i = 0; i < 4; ++i) {
    if (!all[i]) continue;
    // Each given limit is compared with the last given one, missing ones skipped, and only a
    // strict fall fails: red low 6.4 with yellow high 6.0 gives "yellow high is below red low".
    if (last >= 0 && *all[i] < *all[last])
      return std::string(kNames[i]) + " is below " + kNames[last];
    last = i;
  }
  return {};
}

void LimitTable::Set(int channel, const ChannelLimits& limits) {
  const int i = ChannelIndex(channel);
  if (i < 0) return;
  const auto at = static_cast<size_t>(i);
  if (limits.Empty())
    limits_[at].reset();
  else
    limits_[at] = limits;
  // The bounds are recomputed in both cases; empty limits give all infinities, so the channel is
  // always nominal.
  bounds_[at] = LimitBounds::Of(limits);
}

bool LimitTable::Empty() const {
  for (const auto& l : limits_)
    if (l) return false;
  return true;
}

namespace {

// The channel number a line is about, or -1 when it is no whole number.
int LineChannel(std::string_view key) {
  int channel = -1;
  const auto r = std::from_chars(key.data(), key.data() + key.size(), channel);
  // The whole key must be an integer: "197" and "0197" both give 197, while "197a" gives -1.
  return r.ec == std::errc() && r.ptr == key.data() + key.size() ? channel : -1;
}

std::optional<ChannelLimits> ParseValue(std::string_view value, std::string& why) {
  ChannelLimits out;
  std::optional<double>* fields[] = {&out.redLow, &out.yellowLow, &out.yellowHigh, &out.redHigh};
  int n = 0;
  for (;;) {
    const size_t comma = value.find(',');
    const std::string_view field = TrimSpace(value.substr(0, comma));
    // This is checked before a field is stored, so a fifth field is refused here; fewer than four
    // fields are caught after the loop.
    if (n == 4) {
      why = "needs four limits separated by commas (red low, yellow low, yellow high, red high)";
      return std::nullopt;
    }
    // An empty field leaves its limit unset: ",,45,55" sets only yellow high 45 and red high 55.
    if (!field.empty()) {
      double v = 0;
      const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
      // from_chars also reads "inf" and "nan", hence the finiteness check.
      if (r.ec != std::errc() || r.ptr != field.data() + field.size() || !std::isfinite(v)) {
        why = "not a number: " + std::string(field);
        return std::nullopt;
      }
      *fields[n] = v;
    }
    ++n;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  if (n != 4) {
    why = "needs four limits separated by commas (red low, yellow low, yellow high, red high)";
    return std::nullopt;
  }
  why = out.OrderProblem();
  if (!why.empty()) return std::nullopt;
  return out;
}

std::string Number(double v) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);  // shortest that reads back
  return std::string(text, r.ptr);
}

}  // namespace

LimitsFile ParseLimits(std::string_view text) {
  LimitsFile out;
  ForEachIniLine(text, [&](std::string_view line, int number) {
    const std::optional<IniEntry> e = ReadIniLine(line);
    if (!e) return;
    const std::string_view key = e->key, value = e->value;
    const int channel = LineChannel(key);
    if (!FindChannel(channel)) {
      out.problems.push_back({number, std::string(key) + " is not a channel"});
      return;
    }
    std::string why;
    // Set overwrites, so a channel given twice keeps its later line.
    if (const std::optional<ChannelLimits> limits = ParseValue(value, why))
      out.table.Set(channel, *limits);
    else
      out.problems.push_back({number, "channel " + std::string(key) + ": " + why});
  });
  return out;
}

std::string LimitProblemText(const std::string& fileName, const LimitProblem& problem) {
  return fileName + " line " + std::to_string(problem.line) + ": " + problem.reason;
}

std::string LimitsText(const ChannelLimits& limits) {
  std::string s;
  const std::optional<double> all[] = {limits.redLow, limits.yellowLow, limits.yellowHigh,
                                       limits.redHigh};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) s += ',';
    if (all[i]) s += Number(*all[i]);
  }
  return s;
}

std::string WithLimits(std::string_view text, int channel, const ChannelLimits& limits) {
  // The first line of the channel takes the new limits; others go.
  const std::string line =
      limits.Empty() ? std::string() : std::to_string(channel) + "=" + LimitsText(limits);
  // Lines match by parsed channel number, so a line keyed "0197" is also replaced for channel 197;
  // empty limits pass an empty replacement line.
  return WithIniLine(
      text, [&](const IniEntry& e) { return LineChannel(e.key) == channel; }, line);
}

}  // namespace vorna3
