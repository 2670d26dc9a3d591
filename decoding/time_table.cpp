#include "decoding/time_table.h"

#include <cstring>

namespace vorna3 {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += (m <= 2);
}

void Put2(char* p, unsigned v) {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

void FormatUtcSeconds(uint64_t seconds, char out[19]) {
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

std::optional<uint64_t> UtcSecondsOfText(std::string_view text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  bool digits = true;
  const auto number = [&](size_t at, size_t n) {
    unsigned v = 0;
    for (size_t i = at; i < at + n; ++i) {
      const unsigned d = static_cast<unsigned char>(text[i]) - unsigned{'0'};
      digits = digits && d <= 9;
      v = v * 10 + d;
    }
    return v;
  };
  const unsigned y = number(0, 4), m = number(5, 2), d = number(8, 2);
  const unsigned hh = number(11, 2), mm = number(14, 2), ss = number(17, 2);
  if (!digits || y < 1970 || m < 1 || m > 12 || d < 1 || hh > 23 || mm > 59 || ss > 59)
    return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d > kDays[m - 1] + (m == 2 && leap)) return std::nullopt;
  // Days since 1970-01-01 of a civil date, the inverse of CivilFromDays.
  const unsigned yy = y - (m <= 2);
  const unsigned era = yy / 400;
  const unsigned yoe = yy - era * 400;
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const uint64_t days = uint64_t{era} * 146097 + doe - 719468;
  return days * 86400 + hh * 3600 + mm * 60 + ss;
}

TimeTable::TimeTable() {
  texts_.push_back(TimeText{{}, 0});
}

TimeRef TimeTable::Intern(std::string_view text) {
  if (text.size() > kMaxLength) text = text.substr(0, kMaxLength);
  TimeText t{{}, static_cast<uint8_t>(text.size())};
  if (!text.empty()) std::memcpy(t.chars, text.data(), text.size());
  const TimeText& last = texts_.back();
  const uint32_t lastId = static_cast<uint32_t>(texts_.size() - 1);
  // Zero-padded texts compare in one fixed-size compare the compiler inlines.
  if (last.length == t.length && std::memcmp(last.chars, t.chars, kMaxLength) == 0)
    return TimeRef::Text(lastId);
  if (text.empty()) return TimeRef::Text(0);
  texts_.push_back(t);
  return TimeRef::Text(lastId + 1);
}

TimeText TimeTable::Text(TimeRef time) const {
  if (time.IsText()) return texts_[time.TextId()];
  TimeText t;
  const uint64_t seconds = time.Seconds();
  const uint64_t day = seconds / 86400;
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
  t.length = kMaxLength;
  return t;
}

}  // namespace vorna3
