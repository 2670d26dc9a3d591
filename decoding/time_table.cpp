/*
 * Converts between seconds since 1970 and "YYYY-MM-DD hh:mm:ss" text, and keeps reception times as
 * seconds or as interned text. FromText parses a text whole only when its minute differs from the
 * last one parsed. Intern appends only when the text differs from the last entry, and entry 0 is
 * the empty text. Text goes the other way and keeps the date of the last day it formatted.
 */
#include "decoding/time_table.h"

#include <cstring>

namespace vorna3 {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // Moves the day count to start at 0000-03-01, so each 400-year era of 146097 days begins in
  // March and a leap day ends its year.
  z += 719468;
  // Rounds the era down for days before that origin.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index counted from March, 0 to 11; day 306 of such a year is 1 January.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next civil year.
  y += (m <= 2);
}

// Only the last two decimal digits of v are written.
void Put2(char* p, unsigned v) {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

void FormatUtcSeconds(uint64_t seconds, char out[19]) {
  // Example: 86399 seconds give day 0 and rest 86399, written as 1970-01-01 23:59:59.
  const int64_t days = static_cast<int64_t>(seconds / 86400);
  const unsigned rest = static_cast<unsigned>(seconds % 86400);
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  if (y > 9999) {  // 19 characters cannot hold a five-digit year
    std::memset(out, '9', 4);
  } else {
    Put2(out, static_cast<unsigned>(y / 100));
    Put2(out + 2, static_cast<unsigned>(y % 100));
  }
  out[4] = '-';
  Put2(out + 5, m);
  out[7] = '-';
  Put2(out + 8, d);
  out[10] = ' ';
  Put2(out + 11, rest / 3600);
  out[13] = ':';
  Put2(out + 14, rest / 60 % 60);
  out[16] = ':';
  Put2(out + 17, rest % 60);
}

namespace {

// Two decimal digits, or -1.
int Two(const char* p) {
  // A character below '0' wraps to a large unsigned value, so one test rejects both sides.
  const unsigned a = static_cast<unsigned char>(p[0]) - unsigned{'0'};
  const unsigned b = static_cast<unsigned char>(p[1]) - unsigned{'0'};
  return a <= 9 && b <= 9 ? static_cast<int>(a * 10 + b) : -1;
}

// "hh:mm:ss" as seconds of the day.
std::optional<uint32_t> SecondsOfDay(const char* p) {
  if (p[2] != ':' || p[5] != ':') return std::nullopt;
  const int h = Two(p), m = Two(p + 3), s = Two(p + 6);
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return std::nullopt;
  return static_cast<uint32_t>(h * 3600 + m * 60 + s);
}

// "YYYY-MM-DD " from 1970 on as days since 1970-01-01 (the inverse of
// CivilFromDays).
std::optional<uint64_t> DaysOfDate(const char* p) {
  if (p[4] != '-' || p[7] != '-' || p[10] != ' ') return std::nullopt;
  const int century = Two(p), year = Two(p + 2), m = Two(p + 5), d = Two(p + 8);
  if (century < 0 || year < 0 || m < 1 || m > 12 || d < 1) return std::nullopt;
  const auto y = static_cast<unsigned>(century * 100 + year);
  // Earlier years would give a negative count, which the unsigned arithmetic below cannot hold.
  if (y < 1970) return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d > kDays[m - 1] + (m == 2 && leap)) return std::nullopt;
  // Counts January and February as months of the year before, matching CivilFromDays.
  const unsigned yy = y - (m <= 2);
  const unsigned era = yy / 400;
  const unsigned yoe = yy - era * 400;
  const unsigned doy =
      (153 * static_cast<unsigned>(m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Example: 1970-01-01 gives era 4 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  return uint64_t{era} * 146097 + doe - 719468;
}

}  // namespace

std::optional<uint64_t> UtcSecondsOfText(std::string_view text) {
  // DaysOfDate checks the space at index 10 and SecondsOfDay reads from index 11, so only the
  // length is checked here.
  if (text.size() != TimeText::kMaxLength) return std::nullopt;
  const std::optional<uint64_t> days = DaysOfDate(text.data());
  const std::optional<uint32_t> seconds = SecondsOfDay(text.data() + 11);
  if (!days || !seconds) return std::nullopt;
  return *days * 86400 + *seconds;
}

TimeRef TimeTable::FromText(std::string_view text) {
  if (text.size() == kMaxLength) {
    // Neighbouring timestamps share their minute: only the seconds are read.
    if (minuteStart_ != UINT64_MAX && std::memcmp(text.data(), minute_, sizeof minute_) == 0) {
      // The seconds sit at indexes 17 and 18, right after the stored minute; invalid ones fall
      // through to Intern.
      const int s = Two(text.data() + sizeof minute_);
      if (s >= 0 && s <= 59) return TimeRef::Seconds(minuteStart_ + static_cast<uint64_t>(s));
    } else if (const std::optional<uint64_t> s = UtcSecondsOfText(text)) {
      std::memcpy(minute_, text.data(), sizeof minute_);
      // Example: 125 seconds give a minute start of 120.
      minuteStart_ = *s - *s % 60;
      return TimeRef::Seconds(*s);
    }
  }
  return Intern(text);
}

TimeTable::TimeTable() {
  texts_.push_back(TimeText{{}, 0});
}

TimeRef TimeTable::Intern(std::string_view text) {
  if (text.size() > kMaxLength) text = text.substr(0, kMaxLength);
  // The value-initialised chars zero the unused bytes, which the whole-array compare below relies
  // on.
  TimeText t{{}, static_cast<uint8_t>(text.size())};
  if (!text.empty()) std::memcpy(t.chars, text.data(), text.size());
  const TimeText& last = texts_.back();
  const uint32_t lastId = static_cast<uint32_t>(texts_.size() - 1);
  // Zero-padded texts compare in one fixed-size compare the compiler inlines.
  if (last.length == t.length && std::memcmp(last.chars, t.chars, kMaxLength) == 0)
    return TimeRef::Text(lastId);
  // An empty text that differs from the last entry reuses entry 0, the empty text the constructor
  // stored.
  if (text.empty()) return TimeRef::Text(0);
  texts_.push_back(t);
  return TimeRef::Text(lastId + 1);
}

TimeText TimeTable::Text(TimeRef time) const {
  if (time.IsText()) return texts_[time.TextId()];
  TimeText t;
  const uint64_t seconds = time.Seconds();
  const uint64_t day = seconds / 86400;
  // lastDay_ starts at UINT64_MAX, so the first call formats the whole date.
  if (day == lastDay_) {
    std::memcpy(t.chars, lastDate_, sizeof lastDate_);
    const unsigned rest = static_cast<unsigned>(seconds % 86400);
    Put2(t.chars + 11, rest / 3600);
    t.chars[13] = ':';
    Put2(t.chars + 14, rest / 60 % 60);
    t.chars[16] = ':';
    Put2(t.chars + 17, rest % 60);
  } else {
    FormatUtcSeconds(seconds, t.chars);
    std::memcpy(lastDate_, t.chars, sizeof lastDate_);
    lastDay_ = day;
  }
  // Seconds always format to the full 19 characters.
  t.length = kMaxLength;
  return t;
}

}  // namespace vorna3
