#include "ui/limit_overlay.h"

#include <QPainter>
#include <QtCharts/QChart>
#include <algorithm>

#include "ui/limit_colours.h"

namespace vorna3::ui {

namespace {

// Bars this wide get a white outline, as the chart's own bars do.
constexpr double kOutlineMinWidth = 5;
constexpr double kPointRadius = 3;
constexpr double kLineWidth = 2;
// Above the series, below the marker (50) and the hover text (60).
constexpr qreal kOverlayZ = 40;

}  // namespace

LimitOverlay::LimitOverlay(QChart* chart) : QGraphicsItem(chart), chart_(chart) {
  setZValue(kOverlayZ);
  setAcceptedMouseButtons(Qt::NoButton);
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

QRectF LimitOverlay::boundingRect() const {
  return area_;
}

void LimitOverlay::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (lines_.empty() || chart_->series().isEmpty()) return;
  painter->save();
  painter->setClipRect(area_);
  // Both axes are linear: a row and a value map to a position by an origin
  // and a step.
  const QPointF origin = chart_->mapToPosition(QPointF(0, 0));
  const QPointF step = chart_->mapToPosition(QPointF(1, 1)) - origin;
  const auto x = [&](double row) { return origin.x() + row * step.x(); };
  const auto y = [&](double value) { return origin.y() + value * step.y(); };

  const auto from = std::lower_bound(beyond_.begin(), beyond_.end(), first_,
                                     [](const Beyond& b, int row) { return b.row < row; });
  if (bars_) {
    const double width = std::max(step.x(), 1.0);
    painter->setPen(step.x() >= kOutlineMinWidth ? QPen(Qt::white, 1) : QPen(Qt::NoPen));
    for (auto b = from; b != beyond_.end() && b->row <= last_; ++b) {
      painter->setBrush(LevelColour(b->level));
      painter->drawRect(
          QRectF(QPointF(x(b->row) - width / 2, y(b->value)), QPointF(x(b->row) + width / 2, y(0)))
              .normalized());
    }
  } else {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::white, 1));
    for (auto b = from; b != beyond_.end() && b->row <= last_; ++b) {
      painter->setBrush(LevelColour(b->level));
      painter->drawEllipse(QPointF(x(b->row), y(b->value)), kPointRadius, kPointRadius);
    }
  }
  for (const Line& line : lines_) {
    painter->setPen(QPen(LevelColour(line.level), kLineWidth, Qt::DashLine, Qt::FlatCap));
    painter->drawLine(QPointF(area_.left(), y(line.value)), QPointF(area_.right(), y(line.value)));
  }
  painter->restore();
}

}  // namespace vorna3::ui
