// The trend chart's state and interaction: the span in view, the data kept
// and asked for, hover, clicks, zoom and pan. Drawing is in
// trend_chart_paint.cpp, the context menu in trend_chart_menu.cpp.
#include "ui/trend_chart.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "archive/archive_time.h"
#include "ui/archive_texts.h"

namespace vorna3::ui {

namespace {

// The span in view after one wheel notch forward (backward: divided by it).
constexpr double kZoomStep = 0.75;
// Qt reports wheel angles in eighths of a degree, so 120 is one usual 15-degree notch.
constexpr int kWheelNotch = 120;
// Pixel columns kept on either side of the view: a pan of one view's width
// needs no new data.
constexpr int kViewsKept = 3;
// Caps the plot width counted in columns, which bounds the number of buckets a request asks for.
constexpr int kMaxColumns = 4096;
// A click or hover finds a sample drawn at most this far from the pointer.
constexpr double kHitPixels = 8;

// Works in double so that view arithmetic cannot overflow. The upper bound is one past kLatestTime
// because a span's end is exclusive.
UtcMillis Clamp(double t) {
  return static_cast<UtcMillis>(
      std::clamp(t, static_cast<double>(kEarliestTime), static_cast<double>(kLatestTime) + 1));
}

// Spans are half-open [from, to), so a span whose end does not lie after its start holds nothing.
bool Empty(TimeSpan s) {
  return s.to <= s.from;
}

}  // namespace

TrendChart::TrendChart(const QLocale& locale, QWidget* parent) : QWidget(parent), locale_(locale) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(320, 200);
  // Qt does not clear the widget before each paint, because the widget paints its whole area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  BuildActions();
  UpdateActions();
}

TrendChart::~TrendChart() = default;

// Data is matched by channel, not by slot. For example, going from {3, 7} to {7, 9}, slot 0 takes
// the old slot 1's data and generation, and slot 1 starts empty. Channels past the fourth are
// dropped.
void TrendChart::SetChannels(const std::vector<int>& channels) {
  std::vector<ChannelTrend> kept(std::min<size_t>(channels.size(), kMaxChannels));
  std::vector<uint64_t> generations(kept.size(), 0);
  for (size_t slot = 0; slot < kept.size(); ++slot)
    for (size_t old = 0; old < data_.size(); ++old)
      if (data_[old].channel == channels[slot]) {
        kept[slot] = data_[old];
        generations[slot] = dataGeneration_[old];
      }
  channels_.assign(channels.begin(), channels.begin() + static_cast<ptrdiff_t>(kept.size()));
  data_ = std::move(kept);
  dataGeneration_ = std::move(generations);
  // Forgets the request in flight, because it was made for the old channels and must not count as
  // covering the new ones.
  lastAsked_ = {};
  RequestIfNeeded();
  ClearHover();
  UpdateActions();
  update();
}

void TrendChart::SetHome(TimeSpan span) {
  home_ = span;
  SetView(span);
}

void TrendChart::SetMission(TimeSpan span) {
  mission_ = span;
}

void TrendChart::ShowSpan(TimeSpan span) {
  SetView(span);
}

void TrendChart::Reload() {
  // Data from every request made so far stops counting as cover, so a new request is sent, yet
  // Data still returns it for drawing until the answer comes.
  reloadFrom_ = asked_ + 1;
  lastAsked_ = {};
  RequestIfNeeded();
}

// The union of the chosen range and the mission; when one is empty, only the other.
TimeSpan TrendChart::Limits() const {
  if (Empty(mission_)) return home_;
  if (Empty(home_)) return mission_;
  return {std::min(home_.from, mission_.from), std::max(home_.to, mission_.to)};
}

// For example, with limits [0, 10000], the view [9000, 9500] widens to 1000 ms around its centre,
// giving [8750, 9750]. The view [9500, 10500] shifts back to [9000, 10000].
void TrendChart::SetView(TimeSpan view) {
  const TimeSpan limits = Limits();
  if (Empty(view) || Empty(limits)) {
    view_ = view;
  } else {
    // At least kMinSpan, at most the limits; shifted to lie within them.
    const UtcMillis room = limits.to - limits.from;
    // When the limits are shorter than kMinSpan, the span is the whole room.
    UtcMillis span = std::clamp(view.to - view.from, std::min(kMinSpan, room), room);
    UtcMillis from = view.from + (view.to - view.from - span) / 2;
    from = std::clamp(from, limits.from, limits.to - span);
    view_ = {from, from + span};
  }
  RequestIfNeeded();
  // Recomputes the hover, so its text describes what now lies under the pointer.
  if (!hoverText_.isEmpty()) Hover(hoverPos_);
  UpdateActions();
  update();
  emit ViewChanged(view_);
}

double TrendChart::MillisPerPixel() const {
  // Clamped to at least one pixel, so there is no division by zero before the widget has a size.
  const double width = std::max(1.0, PlotRect().width());
  return (static_cast<double>(view_.to) - static_cast<double>(view_.from)) / width;
}

double TrendChart::XOf(UtcMillis t) const {
  return PlotRect().left() +
         (static_cast<double>(t) - static_cast<double>(view_.from)) / MillisPerPixel();
}

UtcMillis TrendChart::TimeAt(double x) const {
  const QRectF plot = PlotRect();
  return Clamp(static_cast<double>(view_.from) + (x - plot.left()) * MillisPerPixel());
}

const ChannelTrend* TrendChart::Data(int slot) const {
  if (slot < 0 || slot >= static_cast<int>(data_.size())) return nullptr;
  const ChannelTrend& d = data_[static_cast<size_t>(slot)];
  // Returns null while the slot still holds another channel's data, which happens after
  // SetChannels until an answer arrives. Generation is not checked here, so reloaded data still
  // draws.
  return d.channel == channels_[static_cast<size_t>(slot)] && !Empty(d.span) ? &d : nullptr;
}

// ---- Data ----

bool TrendChart::Covers(size_t slot) const {
  if (!Data(static_cast<int>(slot)) || dataGeneration_[slot] < reloadFrom_) return false;
  const ChannelTrend& kept = data_[slot];
  if (Empty(kept.span) || kept.span.from > view_.from || kept.span.to < view_.to) return false;
  // Allows 5% slack. For example, at 100 ms per pixel, buckets of 104 ms cover the view and
  // buckets of 110 ms do not.
  return kept.exact || kept.BucketMillis() <= MillisPerPixel() * 1.05;
}

void TrendChart::RequestIfNeeded() {
  if (!fetcher_ || channels_.empty() || Empty(view_)) return;
  bool covered = true;
  for (size_t slot = 0; slot < channels_.size(); ++slot)
    if (!Covers(slot)) covered = false;
  // The request on its way will cover the view: no other.
  const bool asked = Waiting() && lastAsked_.span.from <= view_.from &&
                     lastAsked_.span.to >= view_.to &&
                     lastAsked_.millisPerBucket <= MillisPerPixel() * 1.05;
  if (covered || asked) return;

  // For example, a view of [10000, 20000] over 500 pixels asks for [0, 30000] in 1500 buckets of
  // 20 ms each, one view either side, until the limits trim it.
  const int columns = std::clamp(static_cast<int>(PlotRect().width()), 1, kMaxColumns);
  const double span = static_cast<double>(view_.to) - static_cast<double>(view_.from);
  TrendRequest request;
  request.generation = ++asked_;
  request.channels = channels_;
  request.span = {Clamp(static_cast<double>(view_.from) - span),
                  Clamp(static_cast<double>(view_.to) + span)};
  // Nothing is asked for beyond where the view can go.
  if (const TimeSpan limits = Limits(); !Empty(limits)) {
    // Trims only where the view itself lies inside the limits, so the request never starts after
    // the view.
    request.span.from = std::max(request.span.from, std::min(limits.from, view_.from));
    request.span.to = std::min(request.span.to, std::max(limits.to, view_.to));
  }
  request.buckets = std::max<int>(
      1, static_cast<int>(std::lround((static_cast<double>(request.span.to) - request.span.from) /
                                      span * columns)));
  // Caps the count at 12288 buckets.
  request.buckets = std::min(request.buckets, kViewsKept * kMaxColumns);
  request.sampleLimit = static_cast<uint64_t>(request.buckets);
  lastAsked_ = {request.span,
                (static_cast<double>(request.span.to) - request.span.from) / request.buckets};
  fetcher_(request);
}

void TrendChart::Deliver(const TrendReply& reply) {
  // Drops an answer that is not newer than the last one taken, so a slow old reply cannot
  // overwrite newer data.
  if (reply.stale || reply.generation <= answered_) return;
  answered_ = reply.generation;
  problem_ = reply.status.ok() ? QString() : QString::fromStdString(reply.status.message);
  // Matched by channel number. A channel no longer shown is dropped, and every slot showing the
  // channel takes the data.
  for (const ChannelTrend& trend : reply.channels)
    for (size_t slot = 0; slot < channels_.size(); ++slot)
      if (channels_[slot] == trend.channel) {
        data_[slot] = trend;
        dataGeneration_[slot] = reply.generation;
      }
  // Only after a sound answer, so a failing archive is not asked again in a loop.
  if (reply.status.ok()) RequestIfNeeded();  // the view may have moved meanwhile
  if (!hoverText_.isEmpty()) Hover(hoverPos_);
  UpdateActions();
  update();
}

// ---- Hover and clicks ----

TrendChart::Hit TrendChart::HitAt(const QPoint& pos) const {
  Hit best;
  if (!PlotRect().contains(pos)) return best;
  // Samples must lie within kHitPixels of the pointer in straight-line pixels. Columns are judged
  // by height alone.
  double bestDistance = kHitPixels;
  const UtcMillis t = TimeAt(pos.x());
  // For example, at 100 ms per pixel the search looks 800 ms either side of the pointer's time.
  const UtcMillis reach = static_cast<UtcMillis>(std::ceil(kHitPixels * MillisPerPixel()));
  for (size_t slot = 0; slot < channels_.size(); ++slot) {
    const ChannelTrend* d = Data(static_cast<int>(slot));
    if (!d) continue;
    if (d->exact) {
      auto s = std::lower_bound(d->samples.begin(), d->samples.end(), t - reach,
                                [](const TrendSample& a, UtcMillis b) { return a.time < b; });
      for (; s != d->samples.end() && s->time <= t + reach; ++s) {
        const double distance =
            std::hypot(XOf(s->time) - pos.x(), YOf(static_cast<int>(slot), s->value) - pos.y());
        if (distance < bestDistance) {
          bestDistance = distance;
          best = {static_cast<int>(slot), s->time, {}, true};
        }
      }
      continue;
    }
    // Finds the first bucket ending after t. The start check makes a gap between buckets give no
    // hit.
    const auto b = std::upper_bound(d->buckets.begin(), d->buckets.end(), t,
                                    [](UtcMillis a, const Bucket& c) { return a < c.end; });
    if (b == d->buckets.end() || b->start > t || b->count == 0) continue;
    // Nearest band in height (inside it: distance 0).
    const double top = YOf(static_cast<int>(slot), b->max);
    const double bottom = YOf(static_cast<int>(slot), b->min);
    const double distance =
        pos.y() < top ? top - pos.y() : (pos.y() > bottom ? pos.y() - bottom : 0);
    // The first column under the pointer is taken at any height. A later channel replaces it only
    // when it is nearer.
    if (best.slot < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = {static_cast<int>(slot), 0, {b->start, b->end}, false};
    }
  }
  return best;
}

QString TrendChart::HoverTextAt(const QPoint& pos, double& guideX) const {
  if (!PlotRect().contains(pos)) return {};
  const UtcMillis t = TimeAt(pos.x());
  const UtcMillis reach = static_cast<UtcMillis>(std::ceil(kHitPixels * MillisPerPixel()));
  QStringList lines;
  QString head;
  UtcMillis headTime = 0;
  for (size_t slot = 0; slot < channels_.size(); ++slot) {
    const ChannelTrend* d = Data(static_cast<int>(slot));
    if (!d) continue;
    const int channel = d->channel;
    const QString caption = ChannelCaptionText(channel);
    if (d->exact) {
      // The sample nearest to the pointer's time, within reach.
      auto s = std::lower_bound(d->samples.begin(), d->samples.end(), t,
                                [](const TrendSample& a, UtcMillis b) { return a.time < b; });
      if (s != d->samples.begin() &&
          (s == d->samples.end() || t - std::prev(s)->time <= s->time - t))
        s = std::prev(s);
      if (s == d->samples.end() || std::llabs(s->time - t) > reach) continue;
      QString line = caption + QStringLiteral(": ") + ChannelValueText(channel, s->value, locale_);
      // The first channel found sets the heading time and the guide line. Samples of other
      // channels at other times carry their own time in parentheses.
      if (head.isEmpty()) {
        head = QString::fromStdString(FormatUtcMillis(s->time));
        headTime = s->time;
        guideX = XOf(s->time);
      } else if (s->time != headTime) {
        line += QStringLiteral("  (") + QString::fromStdString(FormatUtcMillis(s->time)) + u')';
      }
      lines << line;
      continue;
    }
    const auto b = std::upper_bound(d->buckets.begin(), d->buckets.end(), t,
                                    [](UtcMillis a, const Bucket& c) { return a < c.end; });
    if (b == d->buckets.end() || b->start > t || b->count == 0) continue;
    if (head.isEmpty()) {
      head = QString::fromStdString(FormatUtcMillis(b->start)) + QStringLiteral(" \u2013 ") +
             QString::fromStdString(FormatUtcMillis(b->end));
      // A column has no single time, so the guide line follows the pointer.
      guideX = pos.x();
    }
    if (b->count == 1) {
      lines << caption + QStringLiteral(": ") + ChannelValueText(channel, b->mean, locale_);
    } else {
      lines << QStringLiteral("%1: %2 \u2013 %3, mean %4 (%5 samples)")
                   .arg(caption, ChannelValueText(channel, b->min, locale_),
                        ChannelValueText(channel, b->max, locale_),
                        ChannelValueText(channel, b->mean, locale_), CountText(b->count, locale_));
    }
  }
  if (head.isEmpty()) return {};
  return head + u'\n' + lines.join(u'\n');
}

void TrendChart::Hover(const QPoint& pos) {
  hoverPos_ = pos;
  double guide = -1;
  const QString text = HoverTextAt(pos, guide);
  // Repaints only when the text or the guide line has changed.
  if (text == hoverText_ && guide == guideX_) return;
  hoverText_ = text;
  guideX_ = text.isEmpty() ? -1 : guide;
  update();
}

void TrendChart::ClearHover() {
  if (hoverText_.isEmpty()) return;
  hoverText_.clear();
  guideX_ = -1;
  update();
}

void TrendChart::leaveEvent(QEvent* event) {
  // During a press or drag, the hover stays while the pointer is outside the widget.
  if (!pressed_) ClearHover();
  QWidget::leaveEvent(event);
}

void TrendChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !PlotRect().contains(event->position())) {
    QWidget::mousePressEvent(event);
    return;
  }
  pressed_ = true;
  panning_ = false;
  pressPos_ = event->position().toPoint();
  // Each move during a pan is measured from the press position and view, so rounding does not
  // build up from step to step.
  pressView_ = view_;
  event->accept();
}

void TrendChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (pressed_) {
    // Movement below the drag distance still counts as a click when the button is released.
    if (!panning_ && (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
      panning_ = true;
      setCursor(Qt::ClosedHandCursor);
    }
    if (panning_) {
      // For example, with 60000 ms over 600 pixels, dragging 30 pixels right moves the view 3000
      // ms earlier. SetView keeps it within the limits.
      const double shift = (pos.x() - pressPos_.x()) *
                           (static_cast<double>(pressView_.to) - pressView_.from) /
                           std::max(1.0, PlotRect().width());
      const auto by = static_cast<UtcMillis>(std::llround(shift));
      SetView({pressView_.from - by, pressView_.to - by});
    }
  }
  Hover(pos);
  event->accept();
}

void TrendChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // A press that became a pan asks for no pass.
  const bool click = !panning_;
  pressed_ = panning_ = false;
  unsetCursor();
  event->accept();
  if (!click) return;
  const Hit hit = HitAt(event->position().toPoint());
  if (hit.slot < 0) return;
  const int channel = channels_[static_cast<size_t>(hit.slot)];
  if (hit.exact)
    emit SampleClicked(channel, hit.time);
  else
    emit ColumnClicked(channel, hit.column);
}

void TrendChart::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  SetView(home_);
  event->accept();
}

void TrendChart::wheelEvent(QWheelEvent* event) {
  const QPointF pos = event->position();
  if (!PlotRect().contains(pos) || Empty(view_)) {
    QWidget::wheelEvent(event);
    return;
  }
  event->accept();
  // Touchpads send small angles: they add up to notches.
  wheelRest_ += event->angleDelta().y();
  // Integer division truncates toward zero, so a partial notch stays in wheelRest_ with its sign.
  // Forward gives steps of +1 and shrinks the span by 0.75; backward divides by it.
  const int steps = wheelRest_ / kWheelNotch;
  if (steps == 0) return;
  wheelRest_ -= steps * kWheelNotch;
  // The time under the pointer stays under the pointer.
  const double anchor =
      static_cast<double>(view_.from) + (pos.x() - PlotRect().left()) * MillisPerPixel();
  const double share = (pos.x() - PlotRect().left()) / std::max(1.0, PlotRect().width());
  const double span = (static_cast<double>(view_.to) - view_.from) * std::pow(kZoomStep, steps);
  // Keeps the span at least kMinSpan, so zooming in past it no longer shifts the view.
  const double from = anchor - share * std::max(span, static_cast<double>(kMinSpan));
  SetView({Clamp(from), Clamp(from + std::max(span, static_cast<double>(kMinSpan)))});
  Hover(pos.toPoint());
}

void TrendChart::keyPressEvent(QKeyEvent* event) {
  // Escape is used only when the view differs from the range chosen. Otherwise it goes to the base
  // class and can reach other handlers.
  if (event->key() == Qt::Key_Escape && view_ != home_) {
    SetView(home_);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TrendChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width changes how many milliseconds one pixel column holds, so the kept data may be too
  // coarse.
  RequestIfNeeded();
}

}  // namespace vorna3::ui
