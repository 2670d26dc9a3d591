#include "output/csv_cells.h"

#include <charconv>
#include <cmath>

#include "output/display_model.h"

namespace vorna3 {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// At least two digits, as "00" writes it.
void AppendTwoDigits(std::string& out, int64_t v) {
  if (v >= 0 && v < 10) out += '0';
  AppendInt(out, v);
}

// Instants the date-and-time fast path must write exactly as FormatValue
// does before it is used: midnights, both halves of the day, a half second,
// before 1970 and a leap day.
constexpr double kDateProbes[] = {0,         1,          3723.5,     39599,      43200,
                                  43201,     46862,      86399,      -1,         1715938883,
                                  951827696, 4102444799, 1715904000, 1000000000, -86400 * 365.0};

}  // namespace

CsvCellFormatter::CsvCellFormatter(const QLocale& locale) : locale_(locale) {
  asciiDigits_ = locale.zeroDigit() == u"0" && locale.negativeSign() == u"-";
  // Two decimals: "-123.45" with a one-character decimal point, no grouping.
  const QString point = locale.decimalPoint();
  plainDecimals_ = asciiDigits_ && point.size() == 1 && point[0].unicode() < 256 &&
                   (locale.numberOptions() & QLocale::OmitGroupSeparator);
  if (plainDecimals_) decimalPoint_ = static_cast<char>(point[0].unicode());

  // Date and time: the display writes the time with the locale's long time
  // format without its time-zone field.
  if (asciiDigits_ && ParseTimeFormat(locale.timeFormat(QLocale::LongFormat))) {
    am_ = locale.amText().toLatin1().toStdString();
    pm_ = locale.pmText().toLatin1().toStdString();
    fastDates_ = true;
    for (double probe : kDateProbes) {
      std::string fast, slow;
      AppendDateTime(fast, probe);
      AppendSlow(slow, DisplayKind::DateTime, probe);
      if (fast != slow) {
        fastDates_ = false;
        break;
      }
    }
    cachedDay_ = INT64_MIN;
  }
}

void CsvCellFormatter::Append(std::string& out, DisplayKind kind, double value) {
  switch (kind) {
    case DisplayKind::TwoDecimals:
      if (AppendTwoDecimals(out, value)) return;
      break;
    case DisplayKind::StateWord:
      // Few codes occur: each one's text is made once.
      if (value >= 0 && value < kCachedCodes && value == std::floor(value)) {
        std::string& text = stateTexts_[static_cast<size_t>(value)];
        if (text.empty()) AppendSlow(text, kind, value);
        out += text;
        return;
      }
      break;
    case DisplayKind::Integer:
      // Written like QString::number, which ignores the locale.
      if (std::fabs(value) < 9e18) {
        AppendInt(out, static_cast<int64_t>(std::nearbyint(value)));
        return;
      }
      break;
    case DisplayKind::Uptime:
      if (AppendUptime(out, value)) return;
      break;
    case DisplayKind::DateTime:
      if (AppendDateTime(out, value)) return;
      break;
  }
  AppendSlow(out, kind, value);
}

void CsvCellFormatter::AppendSlow(std::string& out, DisplayKind kind, double value) const {
  const QByteArray text = FormatValue(kind, value, locale_).toLatin1();
  out.append(text.constData(), static_cast<size_t>(text.size()));
}

bool CsvCellFormatter::AppendTwoDecimals(std::string& out, double value) const {
  if (!plainDecimals_ || !(std::fabs(value) < 1e15)) return false;
  // An exact tie (an odd number of eighths) is rounded away from zero by the
  // locale but to even by to_chars: leave those to FormatValue.
  const double eighths = value * 8;
  if (eighths == std::nearbyint(eighths) && std::fmod(std::fabs(eighths), 2) == 1) return false;
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  const char* first = buf;
  // A value that rounds to zero shows no minus sign.
  if (*first == '-' && std::fabs(value) < 0.005) ++first;
  out.append(first, static_cast<size_t>(r.ptr - first));
  out[out.size() - 3] = decimalPoint_;
  return true;
}

// The arithmetic of FormatUptime, step for step.
bool CsvCellFormatter::AppendUptime(std::string& out, double value) const {
  if (!(std::fabs(value) < 1e15)) return false;
  const double days = std::floor(value / 86400);
  double rest = value - days * 86400;
  const double hours = std::floor(rest / 3600);
  rest -= hours * 3600;
  const double minutes = std::floor(rest / 60);
  rest -= minutes * 60;
  const double secs = std::nearbyint(rest);
  if (hours < 0 || minutes < 0 || secs < 0) return false;
  AppendInt(out, static_cast<int64_t>(days));
  out += "d ";
  AppendTwoDigits(out, static_cast<int>(hours));
  out += ':';
  AppendTwoDigits(out, static_cast<int>(minutes));
  out += ':';
  AppendTwoDigits(out, static_cast<int>(secs));
  return true;
}

bool CsvCellFormatter::AppendDateTime(std::string& out, double value) {
  // The range UnixToDate accepts; outside it the text is empty.
  if (!fastDates_ || !(value >= -59011459200.0 && value <= 253402300799.0)) return false;
  const int64_t secs = static_cast<int64_t>(std::nearbyint(value));
  const int64_t day =
      secs >= 0 ? secs / kSecondsPerDay : -((-secs + kSecondsPerDay - 1) / kSecondsPerDay);
  const int secondOfDay = static_cast<int>(secs - day * kSecondsPerDay);
  if (day != cachedDay_) {
    // Midnight of that day shows the date alone.
    dateText_.clear();
    AppendSlow(dateText_, DisplayKind::DateTime, static_cast<double>(day * kSecondsPerDay));
    cachedDay_ = day;
  }
  out += dateText_;
  if (secondOfDay != 0) {
    out += ' ';
    AppendTime(out, secondOfDay);
  }
  return true;
}

// Reads the time format into pieces: H, HH, h, hh (12-hour with an AM/PM
// field), m, mm, s, ss, AP/A, ap/a and quoted or plain text; the time-zone
// field t is left out. False for anything else (the slow path then runs).
bool CsvCellFormatter::ParseTimeFormat(const QString& format) {
  const QString f = format;
  std::vector<TimePiece> pieces;
  bool twelveHour = false;
  std::string text;
  const auto flushText = [&] {
    if (!text.empty()) pieces.push_back({TimePiece::Text, false, text});
    text.clear();
  };
  for (qsizetype i = 0; i < f.size();) {
    const QChar c = f[i];
    if (c.unicode() >= 256) return false;
    const char ch = static_cast<char>(c.unicode());
    qsizetype run = 1;
    while (i + run < f.size() && f[i + run] == c) ++run;
    if (ch == '\'') {
      if (run >= 2) {  // '' is a quote character
        text += '\'';
        i += 2;
        continue;
      }
      qsizetype j = i + 1;
      for (; j < f.size(); ++j) {
        if (f[j] == u'\'') {
          if (j + 1 < f.size() && f[j + 1] == u'\'') {
            text += '\'';
            ++j;
            continue;
          }
          break;
        }
        if (f[j].unicode() >= 256) return false;
        text += static_cast<char>(f[j].unicode());
      }
      i = j + 1;
      continue;
    }
    if (ch == 'H' || ch == 'h' || ch == 'm' || ch == 's') {
      if (run > 2) return false;
      flushText();
      const TimePiece::Kind kind = ch == 'H'   ? TimePiece::Hour24
                                   : ch == 'h' ? TimePiece::Hour12
                                   : ch == 'm' ? TimePiece::Minute
                                               : TimePiece::Second;
      pieces.push_back({kind, run == 2, {}});
      i += run;
      continue;
    }
    if (ch == 'A' || ch == 'a') {
      flushText();
      twelveHour = true;
      const bool upper = ch == 'A';
      pieces.push_back({upper ? TimePiece::AmPmUpper : TimePiece::AmPmLower, false, {}});
      i += (i + 1 < f.size() && f[i + 1] == QChar(upper ? u'P' : u'p')) ? 2 : 1;
      continue;
    }
    if (ch == 't') {
      i += run;
      continue;
    }
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return false;
    text += ch;
    ++i;
  }
  flushText();
  // The display trims the format once the zone field is gone.
  while (!pieces.empty() && pieces.front().kind == TimePiece::Text) {
    std::string& t = pieces.front().text;
    t.erase(0, t.find_first_not_of(" \t"));
    if (!t.empty()) break;
    pieces.erase(pieces.begin());
  }
  while (!pieces.empty() && pieces.back().kind == TimePiece::Text) {
    std::string& t = pieces.back().text;
    t.erase(t.find_last_not_of(" \t") + 1);
    if (!t.empty()) break;
    pieces.pop_back();
  }
  if (!twelveHour)
    for (TimePiece& p : pieces)
      if (p.kind == TimePiece::Hour12) p.kind = TimePiece::Hour24;
  timePieces_ = std::move(pieces);
  return true;
}

void CsvCellFormatter::AppendTime(std::string& out, int secondOfDay) const {
  const int hour = secondOfDay / 3600;
  for (const TimePiece& p : timePieces_) {
    int v = 0;
    switch (p.kind) {
      case TimePiece::Text:
        out += p.text;
        continue;
      case TimePiece::AmPmUpper:
      case TimePiece::AmPmLower: {
        std::string t = hour < 12 ? am_ : pm_;
        for (char& ch : t)
          if (p.kind == TimePiece::AmPmUpper ? (ch >= 'a' && ch <= 'z') : (ch >= 'A' && ch <= 'Z'))
            ch = static_cast<char>(ch ^ 0x20);
        out += t;
        continue;
      }
      case TimePiece::Hour24:
        v = hour;
        break;
      case TimePiece::Hour12:
        v = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
        break;
      case TimePiece::Minute:
        v = secondOfDay / 60 % 60;
        break;
      case TimePiece::Second:
        v = secondOfDay % 60;
        break;
    }
    if (p.twoDigits)
      AppendTwoDigits(out, v);
    else
      AppendInt(out, v);
  }
}

}  // namespace vorna3
