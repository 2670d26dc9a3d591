#include "session/limit_log.h"

#include <algorithm>

#include "session/texts.h"

namespace vorna3 {

namespace {

// Columns of an event line: the longest channel name, and values up to this
// wide (a wider one pushes the level to the right).
constexpr int kValueColumn = 12;

int NameColumn() {
  static const int width = [] {
    size_t w = 0;
    for (const ChannelDef& c : kChannelTable) w = std::max(w, c.name.size());
    return static_cast<int>(w);
  }();
  return width;
}

QString ChannelName(int channel) {
  const ChannelDef* def = FindChannel(channel);
  return def ? Latin1(def->name) : QString::number(channel);
}

}  // namespace

LimitLog::LimitLog(const LimitTable& table, size_t keep)
    : watch_(table), table_(&table), keep_(keep) {}

size_t LimitLog::Follow(const Decoder& d, size_t end) {
  next_ = std::max(next_, d.FirstFrame());
  end = std::min(end, d.FrameTotal());
  if (next_ >= end) return 0;
  const size_t before = End();
  if (table_->Empty()) {
    // No limits: every channel stays nominal, whatever the samples.
    watch_.Reset();
    next_ = end;
    return 0;
  }
  for (; next_ < end; ++next_) {
    for (const FieldValue& v : d.Fields(next_)) {
      const double value = v.Value();
      const std::optional<Level> level = watch_.Sample(v.field->channel, value);
      // The frame's time only for a crossing: most frames have none.
      if (level) events_.push_back({d.Time(d.Frame(next_).time), v.field->channel, value, *level});
    }
  }
  // The oldest go in steps of an eighth, not one by one.
  if (events_.size() > keep_ + keep_ / 8) {
    const size_t drop = events_.size() - keep_;
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(drop));
    first_ += drop;
  }
  return End() - before;
}

void LimitLog::NewPass(const Decoder& d, size_t passStart) {
  Follow(d, passStart);
  watch_.Reset();
  next_ = std::max(next_, passStart);
}

QString ValueWithUnit(int channel, double value, const QLocale& locale) {
  const ChannelDef* def = FindChannel(channel);
  if (!def) return locale.toString(value);
  QString text = FormatValue(def->kind, value, locale);
  if (!def->unit.empty()) text += u' ' + Latin1(def->unit);
  return text;
}

QString LimitEventLine(const LimitEvent& event, const QLocale& locale) {
  return Latin1(event.time.View()).leftJustified(static_cast<int>(TimeText::kMaxLength)) +
         QStringLiteral("  ") + ChannelName(event.channel).leftJustified(NameColumn()) +
         QStringLiteral("  ") +
         ValueWithUnit(event.channel, event.value, locale).rightJustified(kValueColumn) +
         QStringLiteral("  ") + Latin1(LevelName(event.level));
}

QString LimitCrossingText(const LimitEvent& event, const QLocale& locale, bool withTime) {
  const QString level = event.level == Level::Nominal ? QStringLiteral("back to nominal")
                                                      : Latin1(LevelName(event.level));
  QString text = ChannelName(event.channel) + u' ' + level + QStringLiteral(": ") +
                 ValueWithUnit(event.channel, event.value, locale);
  if (withTime && event.time.length > 0) text += QStringLiteral(" at ") + Latin1(event.time.View());
  return text;
}

}  // namespace vorna3
