// The texts of CSV cells: exactly what FormatValue gives for the display's
// locale, in Latin-1, but for the common cases without a QString per cell
// (a CSV can hold a million rows).
#pragma once

#include <QLocale>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decoding/channel_table.h"

namespace vorna3 {

class CsvCellFormatter {
 public:
  explicit CsvCellFormatter(const QLocale& locale);

  // Appends FormatValue(kind, value, locale), converted to Latin-1.
  void Append(std::string& out, DisplayKind kind, double value);

 private:
  // One piece of the locale's time format.
  struct TimePiece {
    enum Kind : uint8_t { Text, Hour24, Hour12, Minute, Second, AmPmUpper, AmPmLower };
    Kind kind;
    bool twoDigits;
    std::string text;
  };

  bool AppendTwoDecimals(std::string& out, double value) const;
  bool AppendUptime(std::string& out, double value) const;
  bool AppendDateTime(std::string& out, double value);
  bool ParseTimeFormat(const QString& format);
  void AppendTime(std::string& out, int secondOfDay) const;
  void AppendSlow(std::string& out, DisplayKind kind, double value) const;

  QLocale locale_;
  bool asciiDigits_ = false;  // the locale writes numbers with 0-9 and "-"
  bool plainDecimals_ = false;
  char decimalPoint_ = '.';
  static constexpr int kCachedCodes = 256;
  std::array<std::string, kCachedCodes> stateTexts_;
  // Date and time: the date text of the last day shown, and the time of day
  // written from the locale's time format (used only when it was checked to
  // give FormatValue's texts).
  bool fastDates_ = false;
  std::vector<TimePiece> timePieces_;
  std::string am_, pm_;
  int64_t cachedDay_ = INT64_MIN;
  std::string dateText_;
};

}  // namespace vorna3
