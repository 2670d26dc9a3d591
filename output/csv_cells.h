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
  bool AppendTwoDecimals(std::string& out, double value) const;
  bool AppendDateTime(std::string& out, double value);
  void AppendSlow(std::string& out, DisplayKind kind, double value) const;

  QLocale locale_;
  bool plainDecimals_ = false;
  char decimalPoint_ = '.';
  static constexpr int kCachedCodes = 256;
  std::array<std::string, kCachedCodes> stateTexts_;
  // Date and time: the date text of the last day shown, and the text of
  // every second of the day met so far (empty: not made yet).
  int64_t cachedDay_ = INT64_MIN;
  std::string dateText_;
  std::vector<std::string> timeTexts_;
};

}  // namespace vorna3
