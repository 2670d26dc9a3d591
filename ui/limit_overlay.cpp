#include "ui/limit_overlay.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>
#include <QtCharts/QChart>
#include <algorithm>
#include <cmath>

#include "ui/limit_colours.h"

namespace vorna3::ui {

namespace {

// Bars this wide get a white outline, as the chart's own bars do.
constexpr double kOutlineMinWidth = 5;
constexpr double kPointRadius = 3;
constexpr double kLineWidth = 2;
// Above the series, below the marker (50) and the hover text (60).
constexpr qreal kOverlayZ = 40;

// A point beyond a limit: a dot of the level's colour with a white rim.
QPixmap PointMark(Level level) {
  const int size = static_cast<int>(2 * kPointRadius) + 2;
  QPixmap mark(size, size);
  mark.fill(Qt::transparent);
  QPainter p(&mark);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(LevelColour(level));
  p.drawEllipse(QPointF(size / 2.0, size / 2.0), kPointRadius, kPointRadius);
  return mark;
}

}  // namespace

LimitOverlay::LimitOverlay(QChart* chart)
    : QGraphicsItem(chart),
      chart_(chart),
      yellowMark_(PointMark(Level::Yellow)),
      redMark_(PointMark(Level::Red)) {
  setZValue(kOverlayZ);
  setAcceptedMouseButtons(Qt::NoButton);
  // Drawn once into a pixmap of the view's pixels and copied from there: a
  // hover or a marker move repaints parts of the plot many times a second
  // while the limits and the samples beyond them stay as they are.
  SetVectorOutput(false);
  setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
  hide();
}

void LimitOverlay::Set(const ChannelStore& store, int channel, const ChannelLimits* limits,
                       bool bars) {
  beyond_.clear();
  lines_.clear();
  bars_ = bars;
  const int rows = std::max(store.Count(channel), 0);
  first_ = 0;
  last_ = rows - 1;
  if (limits && !limits->Empty()) {
    const std::pair<std::optional<double>, Level> all[] = {{limits->redLow, Level::Red},
                                                           {limits->yellowLow, Level::Yellow},
                                                           {limits->yellowHigh, Level::Yellow},
                                                           {limits->redHigh, Level::Red}};
    for (const auto& [value, level] : all)
      if (value) lines_.push_back({*value, level});
    for (int k = 1; k <= rows; ++k) {
      const double value = store.Value(channel, k);
      const Level level = limits->Of(value);
      if (level != Level::Nominal) beyond_.push_back({k - 1, value, level});
    }
  }
  setVisible(!lines_.empty() && rows > 0);
  PlotChanged();
}

void LimitOverlay::SetRows(int first, int last) {
  first_ = first;
  last_ = last;
  update();
}

void LimitOverlay::PlotChanged() {
  prepareGeometryChange();
  area_ = chart_->plotArea();
  update();
}

void LimitOverlay::SetVectorOutput(bool on) {
  setCacheMode(on ? NoCache : DeviceCoordinateCache);
}

QRectF LimitOverlay::boundingRect() const {
  return area_;
}

void LimitOverlay::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
  if (lines_.empty() || chart_->series().isEmpty()) return;
  const QRectF exposed = option->exposedRect & area_;
  if (exposed.isEmpty()) return;
  painter->save();
  painter->setClipRect(exposed);
  // Both axes are linear: a row and a value map to a position by an origin
  // and a step.
  const QPointF origin = chart_->mapToPosition(QPointF(0, 0));
  const QPointF step = chart_->mapToPosition(QPointF(1, 1)) - origin;
  const auto x = [&](double row) { return origin.x() + row * step.x(); };
  const auto y = [&](double value) { return origin.y() + value * step.y(); };

  // The rows in view whose bar or point reaches into the exposed part.
  int firstRow = first_, lastRow = last_;
  if (step.x() > 0) {
    const double reach = std::max(0.5, kPointRadius / step.x()) + 1;
    firstRow = std::max(
        first_, static_cast<int>(std::floor((exposed.left() - origin.x()) / step.x() - reach)));
    lastRow = std::min(
        last_, static_cast<int>(std::ceil((exposed.right() - origin.x()) / step.x() + reach)));
  }
  const auto from = std::lower_bound(beyond_.begin(), beyond_.end(), firstRow,
                                     [](const Beyond& b, int row) { return b.row < row; });
  // One batch per level: bars as rectangles, points as copies of one
  // ready-drawn mark.
  for (const Level level : {Level::Yellow, Level::Red}) {
    if (bars_) {
      // On whole pixels, as the chart's own bars fall: the quickest to fill.
      const double width = std::max(step.x(), 1.0);
      std::vector<QRect> rects;
      for (auto b = from; b != beyond_.end() && b->row <= lastRow; ++b)
        if (b->level == level)
          rects.push_back(QRectF(QPointF(x(b->row) - width / 2, y(b->value)),
                                 QPointF(x(b->row) + width / 2, y(0)))
                              .normalized()
                              .toRect());
      painter->setPen(step.x() >= kOutlineMinWidth ? QPen(Qt::white, 1) : QPen(Qt::NoPen));
      painter->setBrush(LevelColour(level));
      painter->drawRects(rects.data(), static_cast<int>(rects.size()));
    } else {
      const QPixmap& mark = level == Level::Red ? redMark_ : yellowMark_;
      std::vector<QPainter::PixmapFragment> points;
      for (auto b = from; b != beyond_.end() && b->row <= lastRow; ++b)
        if (b->level == level)
          points.push_back(QPainter::PixmapFragment::create(QPointF(x(b->row), y(b->value)),
                                                            QRectF(QPointF(0, 0), mark.size())));
      painter->drawPixmapFragments(points.data(), static_cast<int>(points.size()), mark);
    }
  }
  // Dashes of the level's colour on white, to be seen across bars of any
  // colour, and across the whole plot, so that the dashes stay in step
  // however little is repainted.
  for (const Line& line : lines_) {
    const QLineF across(QPointF(area_.left(), y(line.value)),
                        QPointF(area_.right(), y(line.value)));
    painter->setPen(QPen(Qt::white, kLineWidth, Qt::SolidLine, Qt::FlatCap));
    painter->drawLine(across);
    painter->setPen(QPen(LevelColour(line.level), kLineWidth, Qt::DashLine, Qt::FlatCap));
    painter->drawLine(across);
  }
  painter->restore();
}

}  // namespace vorna3::ui
