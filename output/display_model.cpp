/*
 * Converts decoded channel values into the texts the window shows. The free functions format one
 * value by its kind: two decimals, a state word from a small table, a rounded integer, an uptime
 * in days and clock time, or a Unix time split into day and second and then written in the
 * locale's date and time. DisplayModel keeps a 1-based sample index clamped to the selected
 * channel's count. Refresh rebuilds the counter, every channel's value text and the reception time
 * from a ChannelStore for that index.
 */
#include "output/display_model.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <cstdio>

namespace vorna3 {

namespace {

struct StateWord {
  int code;
  const char* word;
};
// A code is matched by exact equality with the double value; codes missing from this table are
// shown as their rounded number by FormatValue.
constexpr StateWord kStateWords[] = {{0, "OFF"},   {1, "ON"},     {2, "OFF-OC"},
                                     {5, "ON-OC"}, {8, "OFF-TA"}, {15, "OFF-UNK"}};

// The locale's long time format without its time-zone field.
QString TimeWithSeconds(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  // Single quotes are tracked so that a literal 't' inside quotes is kept; only unquoted 't'
  // characters are dropped, and trimmed() then removes the space left behind, as in "HH:mm:ss t"
  // becoming "HH:mm:ss".
  for (QChar c : format) {
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  return out.trimmed();
}

}  // namespace

std::string UptimeText(double seconds) {
  // The negated comparison also rejects NaN and infinity, since any comparison with NaN is false.
  if (!(std::fabs(seconds) < 1e15)) return {};  // no count of days to show
  // floor keeps negative values in range: 93784 gives 1 day, rest 7384, 2 hours, 3 minutes and 4
  // seconds, so "1d 02:03:04"; -1 gives "-1d 23:59:59".
  const double days = std::floor(seconds / 86400);
  double rest = seconds - days * 86400;
  const double hours = std::floor(rest / 3600);
  rest -= hours * 3600;
  const double minutes = std::floor(rest / 60);
  rest -= minutes * 60;
  const double secs = std::nearbyint(rest);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lldd %02d:%02d:%02d", static_cast<long long>(days),
                static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(secs));
  return buf;
}

QString FormatUptime(double seconds) {
  return QString::fromLatin1(UptimeText(seconds));
}

bool SplitUnixTime(double seconds, int64_t& day, int& secondOfDay) {
  constexpr double kMin = -59011459200.0, kMax = 253402300799.0;  // years 100..9999
  // Written as a negated range test so that NaN fails it as well.
  if (!(seconds >= kMin && seconds <= kMax)) return false;
  const int64_t secs = static_cast<int64_t>(std::nearbyint(seconds));
  // Floor division for negative times: -1 gives day -1 and second 86399, while -86400 gives day -1
  // and second 0.
  day = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  secondOfDay = static_cast<int>(secs - day * 86400);
  return true;
}

QString DateText(int64_t day, const QLocale& locale) {
  return locale.toString(QDate(1970, 1, 1).addDays(day), QLocale::ShortFormat);
}

QString TimeOfDayText(int secondOfDay, const QLocale& locale) {
  return locale.toString(QTime(0, 0).addSecs(secondOfDay), TimeWithSeconds(locale));
}

QString UnixToDate(double seconds, const QLocale& locale) {
  int64_t day;
  int secondOfDay;
  if (!SplitUnixTime(seconds, day, secondOfDay)) return {};
  const QString date = DateText(day, locale);
  if (secondOfDay == 0) return date;  // midnight: the date alone
  return date + u' ' + TimeOfDayText(secondOfDay, locale);
}

QString FormatValue(DisplayKind kind, double value, const QLocale& locale) {
  switch (kind) {
    case DisplayKind::TwoDecimals: {
      QString text = locale.toString(value, 'f', 2);
      // A value that rounds to zero shows no minus sign.
      if (text.startsWith(locale.negativeSign()) && std::fabs(value) < 0.005)
        text.remove(0, locale.negativeSign().size());
      return text;
    }
    case DisplayKind::StateWord:
      for (const StateWord& s : kStateWords)
        if (value == s.code) return QString::fromLatin1(s.word);
      // A code outside the table shows as its number.
      return QString::number(static_cast<qint64>(std::nearbyint(value)));
    case DisplayKind::Integer:
      return QString::number(static_cast<qint64>(std::nearbyint(value)));
    case DisplayKind::Uptime:
      return FormatUptime(value);
    case DisplayKind::DateTime:
      return UnixToDate(value, locale);
  }
  return {};
}

DisplayModel::DisplayModel(const QLocale& locale) : locale_(locale) {
  // Turning off grouping makes 1234.56 show without thousands separators; CsvCellFormatter's fast
  // path for two decimals also requires this option.
  locale_.setNumberOptions(locale_.numberOptions() | QLocale::OmitGroupSeparator);
}

void DisplayModel::ClearValues() {
  for (QString& v : values_) v.clear();
}

const QString& DisplayModel::ValueText(int channel) const {
  const int i = ChannelIndex(channel);
  // A negative index gives the empty none_ text instead of indexing values_.
  return i < 0 ? none_ : values_[i];
}

void DisplayModel::Refresh(const ChannelStore& store, int selectedChannel) {
  max_ = store.Count(selectedChannel);
  // The upper clamp comes first, so with no samples max_ is 0, index_ still ends at 1, and k is 0,
  // giving "#0 / 0"; the store is then asked for sample 0 of every channel.
  if (index_ > max_) index_ = max_;
  if (index_ < 1) index_ = 1;
  const int k = max_ > 0 ? index_ : 0;
  counter_ = QStringLiteral("#%1 / %2").arg(k).arg(max_);
  for (size_t i = 0; i < kChannelTable.size(); ++i) {
    const ChannelDef& c = kChannelTable[i];
    values_[i] = FormatValue(c.kind, store.Value(c.number, k), locale_);
  }
  rx_ = QString::fromLatin1(store.Time(selectedChannel, k));
}

void DisplayModel::SetSampleIndex(int k, const ChannelStore& store, int selectedChannel) {
  // The index is stored unchecked here; Refresh clamps it to 1..max.
  index_ = k;
  Refresh(store, selectedChannel);
}

}  // namespace vorna3
