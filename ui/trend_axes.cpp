#include "ui/trend_axes.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace vorna3::ui {

namespace {

constexpr int64_t kSecond = 1000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
constexpr double kMonth = 30.44 * kDay;
constexpr double kYear = 365.25 * kDay;

// Round steps of a time axis, each a whole number of the next smaller unit.
// clang-format off
constexpr int64_t kSteps[] = {
    1, 2, 5, 10, 20, 50, 100, 200, 500,
    kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour, 2 * kHour, 3 * kHour, 6 * kHour, 12 * kHour,
    kDay, 2 * kDay};
// clang-format on
// Steps of days counted from the first of each month (1, 6, 11, ...).
constexpr int kDaySteps[] = {5, 10};
constexpr int kMonthSteps[] = {1, 2, 3, 6};

QDateTime Utc(UtcMillis t) {
  return QDateTime::fromMSecsSinceEpoch(t, Qt::UTC);
}

QString LabelFormat(int64_t step) {
  if (step < kSecond) return QStringLiteral("HH:mm:ss.zzz");
  if (step < kMinute) return QStringLiteral("HH:mm:ss");
  if (step < kDay) return QStringLiteral("HH:mm");
  return QStringLiteral("yyyy-MM-dd");
}

// Ticks every `days` days from the first of each month (none after the
// 26th, which would crowd the next month's first), every `months` months (on
// months whose number from January is a multiple), or every `years` years.
std::vector<TimeTick> CalendarTicks(TimeSpan view, int days, int months, int years) {
  std::vector<TimeTick> ticks;
  const QDate first = Utc(view.from).date();
  QDate d = years > 0    ? QDate(first.year() / years * years, 1, 1)
            : months > 0 ? QDate(first.year(), (first.month() - 1) / months * months + 1, 1)
                         : QDate(first.year(), first.month(), 1);
  const auto next = [&](const QDate& at) {
    if (years > 0) return at.addYears(years);
    if (months > 0) return at.addMonths(months);
    const QDate later = at.addDays(days);
    return later.day() > 26 || later.month() != at.month()
               ? QDate(at.year(), at.month(), 1).addMonths(1)
               : later;
  };
  const QString format = years > 0    ? QStringLiteral("yyyy")
                         : months > 0 ? QStringLiteral("yyyy-MM")
                                      : QStringLiteral("yyyy-MM-dd");
  for (; d.isValid(); d = next(d)) {
    const UtcMillis t = QDateTime(d, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    if (t >= view.to) break;
    if (t >= view.from) ticks.push_back({t, d.toString(format), {}});
  }
  return ticks;
}

}  // namespace

std::vector<TimeTick> TimeTicks(TimeSpan view, int maxTicks) {
  std::vector<TimeTick> ticks;
  if (view.to <= view.from) return ticks;
  maxTicks = std::max(maxTicks, 1);
  const double span = static_cast<double>(view.to) - static_cast<double>(view.from);
  for (const int64_t step : kSteps) {
    if (span / static_cast<double>(step) > maxTicks) continue;
    const QString format = LabelFormat(step);
    // Multiples of the step since 1970: days start at midnight UTC.
    UtcMillis t = view.from / step * step;
    if (t < view.from) t += step;
    QDate lastDate;
    for (; t < view.to; t += step) {
      const QDateTime at = Utc(t);
      TimeTick tick{t, at.toString(format), {}};
      if (step < kDay && at.date() != lastDate) tick.date = at.date().toString(Qt::ISODate);
      lastDate = at.date();
      ticks.push_back(std::move(tick));
    }
    return ticks;
  }
  for (const int days : kDaySteps)
    if (span / static_cast<double>(days * kDay) <= maxTicks) return CalendarTicks(view, days, 0, 0);
  for (const int months : kMonthSteps)
    if (span / (months * kMonth) <= maxTicks) return CalendarTicks(view, 0, months, 0);
  for (int years = 1;; years *= 10)
    for (const int n : {1, 2, 5})
      if (span / (n * years * kYear) <= maxTicks) return CalendarTicks(view, 0, 0, n * years);
}

ValueScale NiceScale(double lo, double hi, int maxTicks) {
  if (!(hi > lo)) {
    const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  const double rough = (hi - lo) / std::max(maxTicks, 1);
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  double step = 10 * magnitude;
  for (const double m : {1.0, 2.0, 2.5, 5.0})
    if (m * magnitude >= rough) {
      step = m * magnitude;
      break;
    }
  ValueScale s;
  s.step = step;
  // A value on a tick (up to rounding in the division) is its own end.
  constexpr double kSlack = 1e-9;
  s.min = std::floor(lo / step + kSlack) * step;
  s.max = std::ceil(hi / step - kSlack) * step;
  if (s.max == s.min) s.max = s.min + step;
  return s;
}

QString TickText(double value, double step, const QLocale& locale) {
  int decimals = 0;
  // Decimals until the step is a whole number of the last digit.
  for (double scaled = step;
       decimals < 12 && std::fabs(scaled - std::round(scaled)) > 1e-9 * scaled; scaled *= 10)
    ++decimals;
  if (std::fabs(value) < step * 1e-9) value = 0;  // no "-0"
  QLocale plain = locale;
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  return plain.toString(value, 'f', decimals);
}

}  // namespace vorna3::ui
