/*
 * Converts between UTC milliseconds and the archive's date texts without any time zone library.
 * Dates go to and from day counts by arithmetic on 400-year eras. Formatting clamps to the years
 * the archive keeps. Parsing accepts only the fixed-width forms, checking each field's range and
 * that the day exists in its month, while reception texts go through the decoder's own parser.
 */
#include "archive/archive_time.h"

#include <charconv>

#include "decoding/time_table.h"

namespace vorna3 {

namespace {

constexpr int64_t kDayMillis = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so February and its leap day end the year; January and February
  // belong to the year before.
  y -= m <= 2;
  // An era is 400 years, 146097 days; subtracting 399 makes the division round down for negative
  // years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year: March 1 gives (153*0+2)/5 + 0 = 0, and February 1 (month index
  // 11) gives (1683+2)/5 = 337.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Shifts the count so that 1970-01-01 is day 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month, day;
};
constexpr Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Year of the era, with the leap days of the 4-, 100- and 400-year cycles taken out before
  // dividing by 365.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 are the end of the March-based year, so they belong to the calendar year after
  // it.
  return {yoe + era * 400 + (m <= 2), m, d};
}

constexpr bool IsLeap(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
constexpr int DaysInMonth(int64_t y, int m) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

void Put(char* p, int64_t v, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

// Digits at text[at, at + n), or -1.
int Digits(std::string_view text, size_t at, size_t n) {
  // Bounds are checked first, so a short text gives -1 without reading past its end; at most 4
  // digits are read, so v cannot overflow.
  if (at + n > text.size()) return -1;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// "YYYY-MM-DD" at the start of `text`, with `sep` after it if more follows.
std::optional<UtcMillis> DatePart(std::string_view text) {
  const int y = Digits(text, 0, 4), m = Digits(text, 5, 2), d = Digits(text, 8, 2);
  // The range tests come first: a field that could not be read (-1) stops the test before text[4]
  // or text[7] is indexed. Years before 1970 are refused, matching kEarliestTime.
  if (y < 1970 || m < 1 || m > 12 || d < 1 || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (d > DaysInMonth(y, m)) return std::nullopt;
  return DaysFromCivil(y, m, d) * kDayMillis;
}

// "hh:mm:ss" at text[at...].
std::optional<int64_t> TimePart(std::string_view text, size_t at) {
  const int h = Digits(text, at, 2), mi = Digits(text, at + 3, 2), s = Digits(text, at + 6, 2);
  // As in DatePart, a short text fails a range test before text[at + 2] or text[at + 5] is read.
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || text[at + 2] != ':' ||
      text[at + 5] != ':')
    return std::nullopt;
  return ((h * 60 + mi) * 60 + s) * int64_t{1000};
}

}  // namespace

// The fields are not checked; for example, 1970-01-02 00:00:01 gives 86400000 + 1000 = 86401000.
UtcMillis UtcMillisOf(int year, int month, int day, int hour, int minute, int second, int millis) {
  return DaysFromCivil(year, month, day) * kDayMillis +
         ((hour * 60 + minute) * 60 + second) * int64_t{1000} + millis;
}

void AppendUtcMillis(std::string& out, UtcMillis t) {
  // The clamp keeps the year at four digits, so the text is always exactly 24 characters.
  if (t < kEarliestTime) t = kEarliestTime;
  if (t > kLatestTime) t = kLatestTime;
  // After the clamp t is not negative, so / and % give whole days and the time of day.
  const int64_t days = t / kDayMillis;
  int64_t ms = t % kDayMillis;
  const Civil c = CivilFromDays(days);
  char b[24];
  Put(b, c.year, 4);
  b[4] = '-';
  Put(b + 5, c.month, 2);
  b[7] = '-';
  Put(b + 8, c.day, 2);
  b[10] = 'T';
  Put(b + 11, ms / 3600000, 2);
  ms %= 3600000;
  b[13] = ':';
  Put(b + 14, ms / 60000, 2);
  ms %= 60000;
  b[16] = ':';
  Put(b + 17, ms / 1000, 2);
  b[19] = '.';
  Put(b + 20, ms % 1000, 3);
  b[23] = 'Z';
  out.append(b, sizeof b);
}

std::string FormatUtcMillis(UtcMillis t) {
  std::string s;
  AppendUtcMillis(s, t);
  return s;
}

std::optional<UtcMillis> ParseUtcTime(std::string_view text) {
  // The length picks the form: 10 is a date only, 20 adds seconds and Z, and 24 adds milliseconds.
  if (text.size() != 10 && text.size() != 20 && text.size() != 24) return std::nullopt;
  const std::optional<UtcMillis> date = DatePart(text);
  if (!date) return std::nullopt;
  if (text.size() == 10) return date;
  if (text[10] != 'T' || text.back() != 'Z') return std::nullopt;
  const std::optional<int64_t> time = TimePart(text, 11);
  if (!time) return std::nullopt;
  int64_t ms = 0;
  if (text.size() == 24) {
    ms = Digits(text, 20, 3);
    // Digits gives -1 for a non-digit, which is refused here.
    if (text[19] != '.' || ms < 0) return std::nullopt;
  }
  return *date + *time + ms;
}

std::optional<UtcMillis> ParseReceptionText(std::string_view text) {
  // The decoder's own reading of the form, so that the archive and the load
  // take the same texts for times.
  const std::optional<uint64_t> seconds = UtcSecondsOfText(text);
  if (!seconds) return std::nullopt;
  return static_cast<UtcMillis>(*seconds) * 1000;  // at most 9999-12-31 23:59:59
}

}  // namespace vorna3
