// The texts the window shows for one sample index: every channel's value
// field, the sample counter and the reception time. The window mirrors these
// texts, the TLM report writes them and the command-line tool prints them.
#pragma once

#include <QLocale>
#include <QString>
#include <array>
#include <string>

#include "decoding/channel_store.h"
#include "decoding/channel_table.h"

namespace vorna3 {

// "1d 02:03:04": days, then hours, minutes and seconds with two digits.
QString FormatUptime(double seconds);
std::string UptimeText(double seconds);  // the same text, for files
// 1970-01-01 00:00:00 UTC plus `seconds`, in the locale's short date and its
// time with seconds; the date alone at exact midnight. Empty when the instant
// cannot be represented.
QString UnixToDate(double seconds, const QLocale& locale);
// The two halves of UnixToDate: the short date of day `day` after
// 1970-01-01, and the time of day with seconds, without a time zone.
QString DateText(int64_t day, const QLocale& locale);
QString TimeOfDayText(int secondOfDay, const QLocale& locale);
// Splits seconds since 1970 into whole days and the second of that day.
// False outside the years 100..9999, which a date cannot hold.
bool SplitUnixTime(double seconds, int64_t& day, int& secondOfDay);
// A value as the field of a channel of kind `kind` shows it.
QString FormatValue(DisplayKind kind, double value, const QLocale& locale);

class DisplayModel {
 public:
  explicit DisplayModel(const QLocale& locale = QLocale::system());

  // Empties every value field (the counter and reception time stay).
  void ClearValues();

  // Sets the scroll maximum to the selected channel's count, pulls the index
  // into 1..maximum and fills every field for that sample. A channel without
  // samples gives "#0 / 0" and every field its empty-slot text.
  void Refresh(const ChannelStore& store, int selectedChannel);
  // Moves to sample k (clamped like a scroll bar) and refreshes.
  void SetSampleIndex(int k, const ChannelStore& store, int selectedChannel);

  int SampleIndex() const { return index_; }  // 1.., also when there are no samples
  int ScrollMax() const { return max_; }
  const QString& CounterText() const { return counter_; }
  const QString& RxText() const { return rx_; }
  // Value text of a defined channel (empty for any other number).
  const QString& ValueText(int channel) const;
  const QLocale& Locale() const { return locale_; }

 private:
  QLocale locale_;
  int index_ = 1;
  int max_ = 0;
  QString counter_;
  QString rx_;
  std::array<QString, 22> values_;
  QString none_;
};

}  // namespace vorna3
