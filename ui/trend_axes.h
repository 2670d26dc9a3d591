// The trend chart's axes: tick marks of a UTC time axis from milliseconds to
// decades, and round value scales.
#pragma once

#include <QLocale>
#include <QString>
#include <vector>

#include "archive/archive.h"

namespace vorna3::ui {

struct TimeTick {
  UtcMillis time = 0;
  QString label;  // "09:41", "23.500", "2024-05-17", "2024-05", "2024"
  QString date;   // below the label: the date where the day changes; else empty
};

// Ticks at round UTC times in [from, to), at most about `maxTicks` of them,
// the step chosen from 1 ms up to years.
std::vector<TimeTick> TimeTicks(TimeSpan view, int maxTicks);

// A round scale holding [lo, hi]: its ends and the step of its ticks.
struct ValueScale {
  double min = 0;
  double max = 1;
  double step = 0.5;
  double Fraction(double v) const { return (v - min) / (max - min); }
};
ValueScale NiceScale(double lo, double hi, int maxTicks);

// A tick value as the scale writes it in `locale` ("7.5", "-20", "413400"):
// as many decimals as the step needs.
QString TickText(double value, double step, const QLocale& locale);

}  // namespace vorna3::ui
