#include "output/csv_cells.h"

#include <charconv>
#include <cmath>

#include "session/texts.h"

namespace vorna3 {

namespace {

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

}  // namespace

CsvCellFormatter::CsvCellFormatter(const QLocale& locale) : locale_(locale) {
  const bool asciiDigits = locale.zeroDigit() == u"0" && locale.negativeSign() == u"-";
  // Two decimals: "-123.45" with a one-character decimal point, no grouping.
  const QString point = locale.decimalPoint();
  plainDecimals_ = asciiDigits && point.size() == 1 && point[0].unicode() < 256 &&
                   (locale.numberOptions() & QLocale::OmitGroupSeparator);
  if (plainDecimals_) decimalPoint_ = static_cast<char>(point[0].unicode());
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
      out += UptimeText(value);
      return;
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

bool CsvCellFormatter::AppendDateTime(std::string& out, double value) {
  // The same split and the same two texts as UnixToDate, each made once.
  int64_t day;
  int secondOfDay;
  if (!SplitUnixTime(value, day, secondOfDay)) return false;
  if (day != cachedDay_) {
    dateText_ = DateText(day, locale_).toLatin1().toStdString();
    cachedDay_ = day;
  }
  out += dateText_;
  if (secondOfDay == 0) return true;  // midnight: the date alone
  if (timeTexts_.empty()) timeTexts_.resize(86400);
  std::string& time = timeTexts_[static_cast<size_t>(secondOfDay)];
  if (time.empty()) time = TimeOfDayText(secondOfDay, locale_).toLatin1().toStdString();
  out += ' ';
  out += time;
  return true;
}

}  // namespace vorna3
