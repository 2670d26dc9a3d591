// The history chart's drawing and interaction: the series, the marker, hover
// texts, clicks, zoom and pan. Its context menu is in history_chart_menu.cpp.
#include "ui/history_chart.h"

#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <algorithm>
#include <cmath>

#include "decoding/channel_table.h"
#include "session/texts.h"
#include "ui/channel_chart.h"
#include "ui/limit_overlay.h"

namespace vorna3::ui {

namespace {

// Fewest rows a zoom shows.
constexpr int kMinRowsInView = 10;
// Rows in view after one wheel notch forward (backward: divided by it).
constexpr double kZoomStep = 0.75;
// Qt reports wheel angles in eighths of a degree, and one standard notch is 120 of them.
constexpr int kWheelNotch = 120;
// A marker thinner than this (1000 bars are less than a pixel each) is
// drawn this wide.
constexpr double kMinMarkerWidth = 3;
constexpr double kMarkerPointRadius = 4;
// The hover text's padding and its distance from the pointer.
constexpr double kHoverPadding = 4;
// The hover box goes this far right of and below the pointer, or the same distance left or above
// when it would not fit.
constexpr QPointF kHoverOffset{14, 12};

const QColor kMarkerBand{255, 170, 0, 70};
const QColor kMarkerColour{230, 100, 0};
const QColor kHoverGuide{0, 0, 0, 110};
const QColor kHoverBackground{255, 255, 240};
const QColor kHoverBorder{120, 120, 120};

// Bars at least this wide get a white outline, so that neighbours with the
// same value stay apart; narrower ones would show little but outline.
constexpr double kOutlineMinWidth = 5;

// Above the series, the axes and the grid of the chart.
constexpr qreal kMarkerZ = 50;
// Both marker and hover items sit above the chart's own items; the hover stays above the marker.
constexpr qreal kHoverZ = 60;

}  // namespace

// Every marker and hover item is a child of the chart, so it lives in chart item coordinates and
// moves with the chart; all start hidden until a Draw or a hover places them.
HistoryChart::HistoryChart(const QLocale& locale, QWidget* parent)
    : QChartView(new QChart, parent), chart_(chart()), locale_(locale) {
  markerBand_ = new QGraphicsRectItem(chart_);
  markerBand_->setPen(Qt::NoPen);
  markerBand_->setBrush(kMarkerBand);
  markerBand_->setZValue(kMarkerZ);
  markerBar_ = new QGraphicsRectItem(chart_);
  markerBar_->setPen(Qt::NoPen);
  markerBar_->setBrush(kMarkerColour);
  markerBar_->setZValue(kMarkerZ + 1);
  markerPoint_ = new QGraphicsEllipseItem(chart_);
  markerPoint_->setPen(QPen(Qt::white, 1.5));
  markerPoint_->setBrush(kMarkerColour);
  markerPoint_->setZValue(kMarkerZ + 1);

  hoverGuide_ = new QGraphicsLineItem(chart_);
  hoverGuide_->setPen(QPen(kHoverGuide, 1, Qt::DashLine));
  hoverGuide_->setZValue(kHoverZ);
  hoverBox_ = new QGraphicsRectItem(chart_);
  hoverBox_->setPen(QPen(kHoverBorder, 1));
  hoverBox_->setBrush(kHoverBackground);
  hoverBox_->setZValue(kHoverZ + 1);
  // As a child of the box, the label moves with it, and its position is the padding inside the
  // box.
  hoverLabel_ = new QGraphicsSimpleTextItem(hoverBox_);
  hoverLabel_->setPos(kHoverPadding, kHoverPadding);
  for (QGraphicsItem* item : std::initializer_list<QGraphicsItem*>{
           markerBand_, markerBar_, markerPoint_, hoverGuide_, hoverBox_})
    item->hide();
  limits_ = new LimitOverlay(chart_);

  viewport()->setMouseTracking(true);  // hover without a button held
  // The layout moves the plot area (resize, labels turned upright after a
  // zoom): the items follow.
  connect(chart_, &QChart::plotAreaChanged, this, [this] {
    limits_->PlotChanged();
    OutlineBars();
    PlaceMarker();
    if (hovered_) Hover(hoverPos_);
  });
  BuildActions();
  UpdateActions();
}

HistoryChart::~HistoryChart() = default;

// Restoring the view needs the old first row and count, so both are read before store_, channel_
// and rows_ are replaced; keepRows holds only when the store, channel and row count are unchanged.
void HistoryChart::Draw(const ChannelStore& store, int channel, bool bars, bool keepRows) {
  const int rows = store.Count(channel);
  keepRows = keepRows && store_ == &store && channel == channel_ && rows == rows_;
  const int first = first_, count = RowsInView();
  store_ = &store;
  channel_ = channel;
  bars_ = bars;
  // A negative count from the store is treated as an empty history.
  rows_ = std::max(rows, 0);
  ClearHover();
  pressed_ = panning_ = false;

  // Smooth lines; bars are axis-aligned and draw faster without it.
  setRenderHint(QPainter::Antialiasing, !bars);
  const ChannelLimits* limits = limitTable_ ? limitTable_->Of(channel) : nullptr;
  DrawChannelChart(chart_, store, channel, bars, limits);
  limits_->Set(store, channel, limits, bars);
  // The bar sets are rebuilt, so the outline state is reset and OutlineBars reapplies the white
  // pen if bars are wide enough.
  outlined_ = false;
  first_ = 0;
  // A new chart shows every row; ShowRows then narrows the view again only when the kept view was
  // zoomed in.
  last_ = rows_ - 1;
  if (keepRows && count < rows_) ShowRows(first, count);
  OutlineBars();
  PlaceMarker();
  UpdateActions();
}

void HistoryChart::SetMarker(int k) {
  if (k == marker_) return;
  marker_ = k;
  PlaceMarker();
}

QPointF HistoryChart::ChartPoint(double row, double value) const {
  return chart_->mapToPosition(QPointF(row, value));
}

// Sample k is drawn at row k-1; the marker is hidden whenever that row lies outside the rows in
// view or nothing has been drawn.
void HistoryChart::PlaceMarker() {
  const int row = marker_ - 1;
  if (rows_ <= 0 || row < first_ || row > last_ || chart_->series().isEmpty()) {
    markerBand_->hide();
    markerBar_->hide();
    markerPoint_->hide();
    return;
  }
  const QRectF area = chart_->plotArea();
  const double value = store_->Value(channel_, marker_);
  const QPointF top = ChartPoint(row, value);
  // One row's width in pixels, at least kMinMarkerWidth: 1000 rows over 600 pixels give 0.6, which
  // is drawn as 3.
  const double width = std::max(ChartPoint(row + 0.5, value).x() - ChartPoint(row - 0.5, value).x(),
                                kMinMarkerWidth);
  const QRectF band = QRectF(top.x() - width / 2, area.top(), width, area.height()) & area;
  markerBand_->setRect(band);
  markerBand_->show();
  if (bars_) {
    const double base = ChartPoint(row, 0).y();
    // The bar runs from the value to the zero line; min and max keep the rectangle valid for
    // negative values, and clipping to the plot area cuts off any part beyond the axis range.
    markerBar_->setRect(QRectF(QPointF(band.left(), std::min(top.y(), base)),
                               QPointF(band.right(), std::max(top.y(), base))) &
                        area);
    markerBar_->show();
    markerPoint_->hide();
  } else {
    const double r = kMarkerPointRadius;
    markerPoint_->setRect(top.x() - r, top.y() - r, 2 * r, 2 * r);
    // A value beyond the value axis's range would place the point outside the plot, so the point
    // is then hidden while the band still shows.
    markerPoint_->setVisible(area.contains(top));
    markerBar_->hide();
  }
}

// Only the first series of a bar chart is outlined, and pens change only when the state flips: 100
// rows in a 500-pixel plot give 5 pixels and an outline, while 101 rows give 4.95 and none.
void HistoryChart::OutlineBars() {
  auto* series = bars_ ? qobject_cast<QBarSeries*>(chart_->series().value(0)) : nullptr;
  if (!series) return;
  const bool outline = PixelsPerRow() >= kOutlineMinWidth;
  if (outline == outlined_) return;
  outlined_ = outline;
  for (QBarSet* set : series->barSets()) set->setPen(outline ? QPen(Qt::white, 1) : Qt::NoPen);
}

QRectF HistoryChart::MarkerRect() const {
  if (!markerBand_->isVisible()) return {};
  // Goes from scene to viewport coordinates so callers can compare it with mouse positions.
  return mapFromScene(markerBand_->sceneBoundingRect()).boundingRect();
}

double HistoryChart::RowAt(const QPoint& pos) const {
  // The x value is the row in sample axis units, and rows sit on whole numbers.
  return chart_->mapToValue(chart_->mapFromScene(mapToScene(pos))).x();
}

double HistoryChart::PixelsPerRow() const {
  // With no rows this returns 1, so callers that divide by it never divide by zero.
  return RowsInView() > 0 ? chart_->plotArea().width() / RowsInView() : 1;
}

int HistoryChart::SampleAt(const QPoint& pos) const {
  if (rows_ <= 0 || chart_->series().isEmpty()) return 0;
  if (!chart_->plotArea().contains(chart_->mapFromScene(mapToScene(pos)))) return 0;
  // Rounding picks the nearest row: x 3.4 gives row 3, which is sample 4.
  const long row = std::lround(RowAt(pos));
  if (row < first_ || row > last_) return 0;
  return static_cast<int>(row) + 1;
}

void HistoryChart::ShowRows(int first, int count) {
  if (rows_ <= 0) return;
  // Count is kept between min(rows, 10) and rows, then first between 0 and rows-count: with 50
  // rows, ShowRows(45, 8) becomes ten rows starting at row 40, which shows rows 40 to 49.
  count = std::clamp(count, std::min(rows_, kMinRowsInView), rows_);
  first = std::clamp(first, 0, rows_ - count);
  // An unchanged view returns early, so the axis and items are not laid out again.
  if (first == first_ && count == RowsInView()) return;
  first_ = first;
  last_ = first + count - 1;
  ui::ShowRows(chart_, *store_, channel_, first_, last_);
  limits_->SetRows(first_, last_);
  OutlineBars();
  PlaceMarker();
  UpdateActions();
}

void HistoryChart::ShowAllRows() {
  ShowRows(0, rows_);
}

// ---- Hover ----

QString HistoryChart::HoverTextOf(int k) const {
  const ChannelDef* def = FindChannel(channel_);
  const double value = store_->Value(channel_, k);
  QString text = def ? FormatValue(def->kind, value, locale_) : locale_.toString(value);
  if (def && !def->unit.empty()) text += u' ' + Latin1(def->unit);
  // Beyond a limit, the level too.
  const ChannelLimits* limits = limitTable_ ? limitTable_->Of(channel_) : nullptr;
  if (limits && limits->Of(value) != Level::Nominal)
    text += QStringLiteral("   ") + Latin1(LevelName(limits->Of(value)));
  QString head = u'#' + QString::number(k);
  const std::string_view time = store_->Time(channel_, k).View();
  if (!time.empty()) head += QStringLiteral("   ") + Latin1(time);
  return head + u'\n' + text;
}

void HistoryChart::Hover(const QPoint& pos) {
  hoverPos_ = pos;
  const int k = SampleAt(pos);
  if (k == 0) {
    ClearHover();
    return;
  }
  // Text and box size are rebuilt only when another sample comes under the pointer; moving within
  // one row only moves the box.
  if (k != hovered_) {
    hovered_ = k;
    hoverLabel_->setFont(font());
    hoverLabel_->setText(HoverTextOf(k));
    const QSizeF size = hoverLabel_->boundingRect().size();
    hoverBox_->setRect(0, 0, size.width() + 2 * kHoverPadding, size.height() + 2 * kHoverPadding);
  }
  const QRectF area = chart_->plotArea();
  // The guide marks the centre of sample k's row over the full plot height.
  const double x = ChartPoint(k - 1, 0).x();
  hoverGuide_->setLine(x, area.top(), x, area.bottom());
  hoverGuide_->show();

  // Beside the pointer, on the side where it fits into the plot.
  const QPointF at = chart_->mapFromScene(mapToScene(pos));
  const QSizeF box = hoverBox_->rect().size();
  QPointF corner = at + kHoverOffset;
  if (corner.x() + box.width() > area.right())
    corner.rx() = at.x() - kHoverOffset.x() - box.width();
  if (corner.y() + box.height() > area.bottom())
    corner.ry() = at.y() - kHoverOffset.y() - box.height();
  // After any flip, the box is kept from starting left of or above the plot, so it may overlap the
  // far edge instead.
  corner.rx() = std::max(corner.x(), area.left());
  corner.ry() = std::max(corner.y(), area.top());
  hoverBox_->setPos(corner);
  hoverBox_->show();
}

QString HistoryChart::HoverText() const {
  return hovered_ ? hoverLabel_->text() : QString();
}

void HistoryChart::ClearHover() {
  hovered_ = 0;
  hoverGuide_->hide();
  hoverBox_->hide();
}

// ---- Mouse and keys ----

bool HistoryChart::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip:
      // Over a sample the hover text speaks; elsewhere the view's tooltip.
      if (hovered_) {
        event->accept();
        return true;
      }
      break;
    case QEvent::Leave:
      // During a press the pointer may leave the view while dragging, so the hover is kept until
      // the release.
      if (!pressed_) ClearHover();
      break;
    default:
      break;
  }
  return QChartView::viewportEvent(event);
}

// Only a left press on a sample starts a click or pan; other presses go to the view. The first row
// at press time is saved so panning is measured from where the drag began.
void HistoryChart::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() != Qt::LeftButton || SampleAt(pos) == 0) {
    QChartView::mousePressEvent(event);
    return;
  }
  pressed_ = true;
  panning_ = false;
  pressPos_ = pos;
  pressFirst_ = first_;
  event->accept();
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (pressed_) {
    // Panning starts only when zoomed in and after the pointer has moved the platform's drag
    // distance, so a slightly shaky click stays a click.
    if (!panning_ && RowsInView() < rows_ &&
        (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
      panning_ = true;
      viewport()->setCursor(Qt::ClosedHandCursor);
    }
    if (panning_) {
      // The shift comes from the whole distance since the press: 30 pixels right at 6 pixels per
      // row shifts by 5, showing earlier rows.
      const long shift = std::lround((pos.x() - pressPos_.x()) / PixelsPerRow());
      ShowRows(pressFirst_ - static_cast<int>(shift), RowsInView());
    }
  }
  Hover(pos);
  event->accept();
}

void HistoryChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) {
    QChartView::mouseReleaseEvent(event);
    return;
  }
  // A release after panning selects nothing; after a click the sample under the release point is
  // chosen, which may be 0 and is then ignored.
  const bool click = !panning_;
  pressed_ = panning_ = false;
  viewport()->unsetCursor();
  event->accept();
  if (click) {
    const int k = SampleAt(event->position().toPoint());
    if (k > 0) emit SampleClicked(k);
  }
}

// The first press and release of a double click already passed through the click path, so the
// first click may have selected a sample before the whole history is shown.
void HistoryChart::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QChartView::mouseDoubleClickEvent(event);
    return;
  }
  ShowAllRows();
  Hover(event->position().toPoint());
  event->accept();
}

void HistoryChart::wheelEvent(QWheelEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (SampleAt(pos) == 0) {
    QChartView::wheelEvent(event);
    return;
  }
  event->accept();
  // Touchpads send small angles: they add up to notches.
  wheelRest_ += event->angleDelta().y();
  const int steps = wheelRest_ / kWheelNotch;
  if (steps == 0) return;
  wheelRest_ -= steps * kWheelNotch;

  // The row under the pointer stays under the pointer.
  const int count = RowsInView();
  const double anchor = RowAt(pos);
  // Rows are centred on whole numbers, so the view's left edge is first_-0.5 and share is the part
  // of the view left of the pointer: with 100 rows from 0 and the pointer at 25, share is 0.255.
  const double share = (anchor - (first_ - 0.5)) / count;
  int next = static_cast<int>(std::lround(count * std::pow(kZoomStep, steps)));
  // Rounding could leave the count unchanged, so each step moves it by at least one row before the
  // clamp.
  if (next == count) next += steps > 0 ? -1 : 1;
  next = std::clamp(next, std::min(rows_, kMinRowsInView), rows_);
  // Keeps the pointer's share: from 100 to 75 rows with the anchor at 25, first is lround(25.5 -
  // 0.255*75) = 6, and row 25 stays under the pointer.
  ShowRows(static_cast<int>(std::lround(anchor + 0.5 - share * next)), next);
  Hover(pos);
}

void HistoryChart::keyPressEvent(QKeyEvent* event) {
  // Escape only resets a zoomed view; otherwise the key goes to the view.
  if (event->key() == Qt::Key_Escape && RowsInView() < rows_) {
    ShowAllRows();
    event->accept();
    return;
  }
  QChartView::keyPressEvent(event);
}

}  // namespace vorna3::ui
