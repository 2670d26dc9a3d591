// The trend chart's drawing, in layers: background and time grid, value
// grid and one axis per channel (two on the left, two on the right), each
// channel's band and line or samples, the legend, a message where there is
// nothing to draw, and the hover text on top.
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/archive_texts.h"
#include "ui/limit_colours.h"
#include "ui/trend_axes.h"
#include "ui/trend_chart.h"

namespace vorna3::ui {

namespace {

const QColor kSlotColours[TrendChart::kMaxChannels] = {
    {0, 64, 160}, {200, 70, 0}, {0, 130, 60}, {140, 40, 150}};
const QColor kGrid{225, 225, 225};
const QColor kFrame{160, 160, 160};
const QColor kText{60, 60, 60};
const QColor kHoverBackground{255, 255, 240};
const QColor kHoverBorder{120, 120, 120};
constexpr int kBandAlpha = 70;
constexpr int kMargin = 10;
constexpr int kTickLength = 4;
constexpr double kHoverPadding = 4;
constexpr QPointF kHoverOffset{14, 12};
// Points are drawn when samples are at least this far apart.
constexpr double kDotSpacing = 6;
constexpr double kDotRadius = 2.5;
constexpr int kPixelsPerTimeLabel = 90;
constexpr int kPixelsPerValueLabel = 45;

constexpr double kLimitStrip = 4;  // the height of a channel's out-of-limits strip

bool LeftSide(int slot) {
  return slot % 2 == 0;
}

// The width of a value axis with its labels.
double AxisWidth(const QFont& font) {
  return QFontMetricsF(font).horizontalAdvance(QStringLiteral("-00000.00")) + kTickLength + 6;
}

}  // namespace

struct TrendChart::Scale {
  ValueScale values;
  bool known = false;
  QRectF plot;
  double Y(double v) const { return plot.bottom() - values.Fraction(v) * plot.height(); }
};

QColor TrendChart::SlotColour(int slot) {
  return kSlotColours[std::clamp(slot, 0, kMaxChannels - 1)];
}

QRectF TrendChart::PlotRectFor(const QSize& size) const {
  const QFontMetricsF fm(font());
  const double axis = AxisWidth(font());
  int left = 0, right = 0;
  for (size_t slot = 0; slot < channels_.size(); ++slot)
    ++(LeftSide(static_cast<int>(slot)) ? left : right);
  const double top = fm.height() + 2 * kMargin;
  const double bottom = 2 * fm.height() + kMargin;
  return QRectF(QPointF(kMargin + left * axis, top),
                QPointF(size.width() - kMargin - right * axis, size.height() - bottom));
}

QRectF TrendChart::PlotRect() const {
  return PlotRectFor(size());
}

TrendChart::Scale TrendChart::ScaleOf(int slot, const QRectF& plot) const {
  Scale s;
  s.plot = plot;
  const ChannelTrend* d = Data(slot);
  double lo = 0, hi = 0;
  if (!d) return s;
  if (!d->Range(view_, lo, hi)) {
    if (d->count == 0) return s;
    lo = d->min;
    hi = d->max;
  }
  const double pad = (hi - lo) * 0.05;
  s.values = NiceScale(lo - pad, hi + pad,
                       std::max(2, static_cast<int>(plot.height() / kPixelsPerValueLabel)));
  s.known = true;
  return s;
}

double TrendChart::YOf(int slot, double value) const {
  return ScaleOf(slot, PlotRect()).Y(value);
}

void TrendChart::PaintSeries(QPainter& p, int slot, const Scale& scale, const QRectF& plot) const {
  const ChannelTrend* d = Data(slot);
  if (!d || !scale.known) return;
  const QColor colour = SlotColour(slot);
  const double perMilli = plot.width() / (static_cast<double>(view_.to) - view_.from);
  const auto x = [&](UtcMillis t) {
    return plot.left() + (static_cast<double>(t) - static_cast<double>(view_.from)) * perMilli;
  };

  // Lines are drawn as separate segments: Qt's raster engine strokes a
  // wide antialiased polyline (with its joins) many times slower.
  QVector<QLineF> lines;
  p.setRenderHint(QPainter::Antialiasing, true);
  if (d->exact) {
    // Every sample: a line through the samples of each pass (samples further
    // apart than the pass gap stay unjoined), and points when there is room
    // or a sample stands alone.
    auto first = std::lower_bound(d->samples.begin(), d->samples.end(), view_.from,
                                  [](const TrendSample& s, UtcMillis t) { return s.time < t; });
    auto last = std::lower_bound(first, d->samples.end(), view_.to,
                                 [](const TrendSample& s, UtcMillis t) { return s.time < t; });
    const bool dots = last - first > 0 && plot.width() / double(last - first) >= kDotSpacing;
    if (first != d->samples.begin()) --first;  // lines from just outside the view
    if (last != d->samples.end()) ++last;
    const auto at = [&](auto s) { return QPointF(x(s->time), scale.Y(s->value)); };
    const auto joinedToNext = [&](auto s) {
      return std::next(s) != last && std::next(s)->time - s->time <= passGap_;
    };
    QVector<QPointF> alone;
    for (auto s = first; s != last; ++s) {
      const bool joinedToPrevious = s != first && s->time - std::prev(s)->time <= passGap_;
      if (joinedToNext(s)) lines << QLineF(at(s), at(std::next(s)));
      if (dots || (!joinedToPrevious && !joinedToNext(s))) alone << at(s);
    }
    p.setPen(QPen(colour, 1.5));
    p.drawLines(lines);
    p.setBrush(colour);
    for (const QPointF& point : alone) p.drawEllipse(point, kDotRadius, kDotRadius);
    return;
  }

  // A band from the minimum to the maximum of each column, and a line
  // through the columns' means, each run of columns with samples apart.
  auto b = std::lower_bound(d->buckets.begin(), d->buckets.end(), view_.from,
                            [](const Bucket& c, UtcMillis t) { return c.end <= t; });
  // The band is filled opaque into an image of the plot, which is then
  // drawn translucent at once: Qt blends a column one pixel wide span by
  // span, a thousand columns ten times slower. An SVG gets vector columns.
  const bool vector = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::SVG;
  QColor band = colour;
  if (vector) band.setAlpha(kBandAlpha);
  QImage image;
  std::optional<QPainter> imagePainter;
  if (!vector) {
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1;
    image =
        QImage((plot.size() * ratio).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    imagePainter.emplace(&image);
    imagePainter->translate(-plot.topLeft());
  }
  QPainter& bandPainter = vector ? p : *imagePainter;
  p.setRenderHint(QPainter::Antialiasing, false);
  // Neighbouring columns are joined only when they are too narrow to hide
  // the gap between two passes.
  const bool joins = d->BucketMillis() <= static_cast<double>(passGap_);
  bool joined = false;
  QPointF lastMean;
  for (; b != d->buckets.end() && b->start < view_.to; ++b) {
    if (b->count == 0) {
      joined = false;
      continue;
    }
    double x0 = x(b->start), x1 = x(b->end);
    if (x1 - x0 < 1) {  // a lone column stays visible
      const double mid = (x0 + x1) / 2;
      x0 = mid - 0.5;
      x1 = mid + 0.5;
    }
    double y0 = scale.Y(b->max), y1 = scale.Y(b->min);
    if (y1 - y0 < 1) {
      const double mid = (y0 + y1) / 2;
      y0 = mid - 0.5;
      y1 = mid + 0.5;
    }
    bandPainter.fillRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)), band);
    const QPointF mean((x0 + x1) / 2, scale.Y(b->mean));
    // A column alone shows its mean as a short stroke.
    lines << (joined ? QLineF(lastMean, mean) : QLineF(x0, mean.y(), x1, mean.y()));
    lastMean = mean;
    joined = joins;
  }
  if (!vector) {
    imagePainter->end();
    p.save();
    p.setOpacity(kBandAlpha / 255.0);
    p.drawImage(plot.topLeft(), image);
    p.restore();
  }
  // One pixel wide: Qt's fast path for a thousand strokes.
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(colour, 1));
  p.drawLines(lines);
}

Level TrendChart::LevelIn(int slot, TimeSpan span) const {
  const ChannelTrend* d = Data(slot);
  const ChannelLimits* l = limits_ && d ? limits_->Of(d->channel) : nullptr;
  if (!l) return Level::Nominal;
  Level worst = Level::Nominal;
  if (d->exact) {
    for (const TrendSample& s : d->samples)
      if (span.Contains(s.time)) worst = std::max(worst, l->Of(s.value));
  } else {
    // A column's extremes are its samples farthest from the nominal range.
    for (const Bucket& b : d->buckets)
      if (b.count > 0 && b.start < span.to && b.end > span.from)
        worst = std::max({worst, l->Of(b.min), l->Of(b.max)});
  }
  return worst;
}

void TrendChart::PaintLimits(QPainter& p, int slot, const Scale& scale, const QRectF& plot) const {
  const ChannelTrend* d = Data(slot);
  const ChannelLimits* l = limits_ && d ? limits_->Of(d->channel) : nullptr;
  if (!l || !scale.known) return;
  p.setRenderHint(QPainter::Antialiasing, false);
  // The limits as dashed lines in their level's colour, in the channel's
  // dash so that two channels' lines are told apart.
  const std::pair<std::optional<double>, QColor> lines[] = {{l->redLow, kRedLevel},
                                                            {l->yellowLow, kYellowLevel},
                                                            {l->yellowHigh, kYellowLevel},
                                                            {l->redHigh, kRedLevel}};
  for (const auto& [value, colour] : lines) {
    if (!value) continue;
    QPen pen(colour, 1.5, slot % 2 ? Qt::DotLine : Qt::DashLine);
    p.setPen(pen);
    const double y = scale.Y(*value);
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }
  // The spans out of limits: a strip per channel along the bottom, each
  // pixel column in the colour of its worst level.
  const double perMilli = plot.width() / (static_cast<double>(view_.to) - view_.from);
  const double top = plot.bottom() - (slot + 1) * kLimitStrip;
  const auto mark = [&](UtcMillis from, UtcMillis to, Level level) {
    if (level == Level::Nominal) return;
    const double x0 = plot.left() + (static_cast<double>(from) - view_.from) * perMilli;
    const double x1 = plot.left() + (static_cast<double>(to) - view_.from) * perMilli;
    p.fillRect(QRectF(x0, top, std::max(1.0, x1 - x0), kLimitStrip - 1), LevelColour(level));
  };
  if (d->exact) {
    for (const TrendSample& s : d->samples)
      mark(s.time, s.time + static_cast<UtcMillis>(std::max(1.0, 1 / perMilli)), l->Of(s.value));
  } else {
    for (const Bucket& b : d->buckets)
      if (b.count > 0) mark(b.start, b.end, std::max(l->Of(b.min), l->Of(b.max)));
  }
}

void TrendChart::Render(QPainter& p, const QSize& size) const {
  p.save();
  p.setFont(font());
  const QFontMetricsF fm(font());
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  const QRectF plot = PlotRectFor(size);
  const bool viewable = view_.to > view_.from && plot.width() > 1 && plot.height() > 1;

  // Time grid and labels, a date below where the day changes.
  if (viewable) {
    const double perMilli = plot.width() / (static_cast<double>(view_.to) - view_.from);
    for (const TimeTick& tick :
         TimeTicks(view_, std::max(2, static_cast<int>(plot.width() / kPixelsPerTimeLabel)))) {
      const double x = plot.left() + (static_cast<double>(tick.time) - view_.from) * perMilli;
      p.setPen(kGrid);
      p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
      p.setPen(kText);
      p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTickLength));
      const QRectF label(x - kPixelsPerTimeLabel / 2.0, plot.bottom() + kTickLength,
                         kPixelsPerTimeLabel, fm.height());
      p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, tick.label);
      if (!tick.date.isEmpty())
        p.drawText(label.translated(0, fm.height()), Qt::AlignHCenter | Qt::AlignTop, tick.date);
    }
  }

  // A value axis per channel, its labels in its colour; the first channel's
  // ticks give the grid.
  std::vector<Scale> scales;
  const double axisWidth = AxisWidth(font());
  for (size_t slot = 0; slot < channels_.size(); ++slot) {
    const int s = static_cast<int>(slot);
    scales.push_back(ScaleOf(s, plot));
    const Scale& scale = scales.back();
    const double axisX =
        LeftSide(s) ? plot.left() - (s / 2) * axisWidth : plot.right() + (s / 2) * axisWidth;
    p.setPen(SlotColour(s));
    p.drawLine(QPointF(axisX, plot.top()), QPointF(axisX, plot.bottom()));
    if (!scale.known) continue;
    const ValueScale& v = scale.values;
    const int ticks = static_cast<int>(std::lround((v.max - v.min) / v.step));
    for (int i = 0; i <= ticks; ++i) {
      const double value = v.min + i * v.step;
      const double y = scale.Y(value);
      if (slot == 0 && i > 0 && i < ticks) {
        p.setPen(kGrid);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      }
      p.setPen(SlotColour(s));
      const double dir = LeftSide(s) ? -1 : 1;
      p.drawLine(QPointF(axisX, y), QPointF(axisX + dir * kTickLength, y));
      const double room = axisWidth - kTickLength - 4;
      const QRectF label(LeftSide(s) ? axisX - kTickLength - 2 - room : axisX + kTickLength + 2,
                         y - fm.height() / 2, room, fm.height());
      p.drawText(label, (LeftSide(s) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                 TickText(value, v.step, locale_));
    }
  }

  if (viewable) {
    p.save();
    p.setClipRect(plot);
    for (size_t slot = 0; slot < channels_.size(); ++slot)
      PaintSeries(p, static_cast<int>(slot), scales[slot], plot);
    for (size_t slot = 0; slot < channels_.size(); ++slot)
      PaintLimits(p, static_cast<int>(slot), scales[slot], plot);
    p.restore();
  }
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(kFrame);
  p.setBrush(Qt::NoBrush);
  p.drawRect(plot);

  // The legend: each channel's caption in its colour; how the data is drawn.
  double x = plot.left();
  const double legendY = kMargin;
  bool anyBand = false, anyExact = false;
  for (size_t slot = 0; slot < channels_.size(); ++slot) {
    const int s = static_cast<int>(slot);
    const QString caption = ChannelCaptionText(channels_[slot]);
    p.fillRect(QRectF(x, legendY + fm.height() / 2 - 5, 10, 10), SlotColour(s));
    p.setPen(SlotColour(s));
    p.drawText(QPointF(x + 14, legendY + fm.ascent()), caption);
    x += 14 + fm.horizontalAdvance(caption) + 18;
    if (const ChannelTrend* d = Data(s)) (d->exact ? anyExact : anyBand) = true;
  }
  if (anyBand || anyExact) {
    const QString mode = anyBand ? QStringLiteral("band: minimum to maximum of each pixel column")
                                 : QStringLiteral("every sample");
    p.setPen(kText);
    p.drawText(QRectF(x, legendY, std::max(0.0, plot.right() - x), fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, mode);
  }

  // Where there is nothing to draw, why.
  QString message;
  if (channels_.empty())
    message = QStringLiteral("Choose a channel above.");
  else if (view_.to <= view_.from)
    message = QStringLiteral("The archive holds no samples yet.");
  else if (!problem_.isEmpty())
    message = problem_;
  else if (std::none_of(scales.begin(), scales.end(), [](const Scale& s) { return s.known; }))
    message = Waiting() ? QStringLiteral("Loading\u2026") : QStringLiteral("No samples.");
  else {
    bool any = false;
    for (size_t slot = 0; slot < channels_.size(); ++slot) {
      double lo, hi;
      if (const ChannelTrend* d = Data(static_cast<int>(slot)); d && d->Range(view_, lo, hi))
        any = true;
    }
    if (!any) message = QStringLiteral("No samples in this span.");
  }
  if (!message.isEmpty()) {
    p.setPen(kText);
    p.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, message);
  }
  p.restore();
}

void TrendChart::PaintHover(QPainter& p) const {
  if (hoverText_.isEmpty()) return;
  const QRectF plot = PlotRect();
  if (guideX_ >= plot.left() && guideX_ <= plot.right()) {
    p.setPen(QPen(QColor(0, 0, 0, 110), 1, Qt::DashLine));
    p.drawLine(QPointF(guideX_, plot.top()), QPointF(guideX_, plot.bottom()));
  }
  const QFontMetricsF fm(font());
  const QRectF text = fm.boundingRect(QRectF(0, 0, 2000, 2000), Qt::AlignLeft, hoverText_);
  const QSizeF box(text.width() + 2 * kHoverPadding, text.height() + 2 * kHoverPadding);
  // Beside the pointer, on the side where it fits into the plot.
  const QPointF at = hoverPos_;
  QPointF corner = at + kHoverOffset;
  if (corner.x() + box.width() > plot.right())
    corner.rx() = at.x() - kHoverOffset.x() - box.width();
  if (corner.y() + box.height() > plot.bottom())
    corner.ry() = at.y() - kHoverOffset.y() - box.height();
  corner.rx() = std::max(corner.x(), plot.left());
  corner.ry() = std::max(corner.y(), plot.top());
  p.setPen(QPen(kHoverBorder, 1));
  p.setBrush(kHoverBackground);
  p.drawRect(QRectF(corner, box));
  p.setPen(Qt::black);
  p.drawText(QRectF(corner + QPointF(kHoverPadding, kHoverPadding), text.size()), Qt::AlignLeft,
             hoverText_);
}

void TrendChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Render(p, size());
  PaintHover(p);
}

}  // namespace vorna3::ui
