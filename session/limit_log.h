// The crossings of limits during live reception, frame by frame in the order
// the frames came, kept as a list of events for the window's "Limits" tab.
// The crossings are LevelWatch's, as `vorna3-decode --alarms` prints them.
//
// Events are numbered for good, like the decoder's frames: the list holds
// events [First(), End()); a long run lets go of the oldest, so that the list
// stays bounded however many crossings come.
//
//   197 with limits 6.4,6.8,8.4,8.6, samples 7.0 8.5 9.0 7.0 give the events
//   8.5 yellow, 9.0 red, 7.0 nominal:
//   "2024-05-17 09:41:02  Bus Voltage            8.50 V  yellow"
#pragma once

#include <QLocale>
#include <QString>
#include <cstddef>
#include <deque>

#include "decoding/decoder.h"
#include "session/limits.h"

namespace vorna3 {

// A sample that took its channel into another level.
struct LimitEvent {
  TimeText time;  // the frame's reception time
  int channel = 0;
  double value = 0;
  Level level = Level::Nominal;  // the level it crossed into
};

class LimitLog {
 public:
  // Reads the limits through `table`, which must outlive the log; changed
  // limits apply from the next sample on. Keeps at most `keep` events and an
  // eighth more before it lets go of the oldest.
  explicit LimitLog(const LimitTable& table, size_t keep = 1000000);

  // Frames before `frame` are not followed (they were there before the
  // reception began).
  void SkipTo(size_t frame) { next_ = std::max(next_, frame); }
  // Follows the frames not followed yet up to `end` (excluded): every field
  // value is a sample of its channel. Returns the number of new events.
  size_t Follow(const Decoder& d, size_t end);
  size_t Follow(const Decoder& d) { return Follow(d, d.FrameTotal()); }
  // A new pass: every channel starts nominal. The frames of the pass before,
  // up to `passStart`, are followed first.
  void NewPass(const Decoder& d, size_t passStart);

  size_t First() const { return first_; }
  size_t End() const { return first_ + events_.size(); }
  // Event `i`, First() <= i < End().
  const LimitEvent& At(size_t i) const { return events_[i - first_]; }
  void SetKeep(size_t keep) { keep_ = keep; }

 private:
  LevelWatch watch_;
  const LimitTable* table_;
  std::deque<LimitEvent> events_;
  size_t first_ = 0;  // the number of events_.front()
  size_t next_ = 0;   // the next frame to follow
  size_t keep_;
};

// The event as a line of the "Limits" tab: time, channel name, value as its
// field shows it with its unit, level, in columns.
QString LimitEventLine(const LimitEvent& event, const QLocale& locale);

// The event as the status line says it: "Bus Voltage red: 9.00 V at
// 2024-05-17 09:41:03", "Bus Voltage back to nominal: 7.00 V at …"; without
// `withTime`, only up to the value.
QString LimitCrossingText(const LimitEvent& event, const QLocale& locale, bool withTime = true);

// A channel's value as its field shows it, followed by its unit: "9.00 V".
QString ValueWithUnit(int channel, double value, const QLocale& locale);

}  // namespace vorna3
