/*
 * Draws one channel's sample history into a QChart, as bars or as a line. Samples sit on rows
 * counted from 0, while the store's samples are counted from 1. LabelRows sets the category axis's
 * range and its time-of-day labels, both when the chart is drawn and when ShowRows moves the view.
 * Labels carry zero-width spaces so that equal times stay apart, and ChartCategoryLabels strips
 * them again when reading the labels back.
 */
#include "ui/channel_chart.h"

#include <QHash>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

namespace vorna3::ui {

namespace {

constexpr int kRowsPerLabel = 40;
// Horizontal labels crowd each other above this many; they are turned upright.
constexpr int kMaxFlatLabels = 12;
const QColor kSeriesColour{0, 64, 160};
constexpr QChar kZeroWidthSpace{0x200B};

// The sample axis's range and labels for rows first..last.
void LabelRows(QCategoryAxis* x, const ChannelStore& store, int channel, int first, int last) {
  if (last < first) return;
  for (const QString& label : x->categoriesLabels()) x->remove(label);
  // Labels stand on multiples of the spacing, so that a label stays on its
  // row while the view pans. Reception times repeat and can be empty, and
  // the axis merges equal label texts: zero-width spaces keep every label
  // distinct.
  const int step = std::max(1, LabelSpacing(last - first + 1));
  QHash<QString, int> seen;
  int labels = 0;
  // The first label sits at the first multiple of step not below `first`. With first 85 and step
  // 10, that is (85+9)/10*10 = 90. For 40 rows or fewer the step is 1, and every row gets a label.
  for (int i = (first + step - 1) / step * step; i <= last; i += step, ++labels) {
    const QString time = TimeOfDay(store.Time(channel, i + 1).View());
    int& n = seen[time];
    // The n-th repeat of a time gets n zero-width spaces, and an empty time gets one more, so no
    // label is empty. Two labels of "12:00:00" become "12:00:00" and "12:00:00" plus one space.
    x->append(time + QString(n + (time.isEmpty() ? 1 : 0), kZeroWidthSpace), i);
    ++n;
  }
  // Half a row of margin keeps the first and last rows inside the axis.
  x->setRange(first - 0.5, last + 0.5);
  x->setLabelsAngle(labels > kMaxFlatLabels ? -90 : 0);
}

}  // namespace

int LabelSpacing(int rows) {
  if (rows <= kRowsPerLabel) return 0;
  // nearbyint rounds halves to the even neighbour in the default mode.
  return static_cast<int>(std::nearbyint(static_cast<double>(rows) / kRowsPerLabel));
}

QString TimeOfDay(std::string_view time) {
  if (time.size() <= 11) return {};
  // substr clips at the end, so a 15-character text gives its last 4 characters.
  return QString::fromLatin1(time.substr(11, 8).data(), qsizetype(time.substr(11, 8).size()));
}

void DrawChannelChart(QChart* chart, const ChannelStore& store, int channel, bool bars,
                      const ChannelLimits* limits) {
  chart->removeAllSeries();
  for (QAbstractAxis* axis : chart->axes()) {
    // removeAxis hands the axis back to the caller, which is why it is deleted here.
    chart->removeAxis(axis);
    delete axis;
  }
  const int rows = store.Count(channel);
  if (rows <= 0) return;

  QList<qreal> values;
  values.reserve(rows);
  for (int k = 1; k <= rows; ++k) values.append(store.Value(channel, k));
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());

  QAbstractSeries* series;
  if (bars) {
    auto* set = new QBarSet(QString());
    set->append(values);
    set->setPen(Qt::NoPen);
    set->setBrush(kSeriesColour);
    auto* barSeries = new QBarSeries;
    barSeries->append(set);
    // A width of 1.0 makes neighbouring bars touch.
    barSeries->setBarWidth(1.0);
    series = barSeries;
  } else {
    QList<QPointF> points;
    points.reserve(rows);
    for (int i = 0; i < rows; ++i) points.append(QPointF(i, values[i]));
    auto* line = new QLineSeries;
    line->replace(points);
    line->setPen(QPen(kSeriesColour, 1.5));
    series = line;
  }
  chart->addSeries(series);

  auto* x = new QCategoryAxis;
  x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  x->setGridLineVisible(false);
  x->setTruncateLabels(false);
  LabelRows(x, store, channel, 0, rows - 1);
  chart->addAxis(x, Qt::AlignBottom);
  series->attachAxis(x);

  auto* y = new QValueAxis;
  double min = *lo, max = *hi;
  if (bars) {  // bars grow from zero
    min = std::min(min, 0.0);
    max = std::max(max, 0.0);
  }
  if (limits) {
    for (const std::optional<double>& limit :
         {limits->redLow, limits->yellowLow, limits->yellowHigh, limits->redHigh}) {
      if (!limit) continue;
      min = std::min(min, *limit);
      max = std::max(max, *limit);
    }
  }
  // A flat series would give an empty range: values that are all 5 give an axis from 4 to 6 before
  // nice numbers widen it.
  if (min == max) {
    min -= 1;
    max += 1;
  }
  y->setRange(min, max);
  y->applyNiceNumbers();
  y->setLabelFormat(QStringLiteral("%.10g"));  // 8, 2.5, 413400: no trailing ".0"
  chart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(y);
}

void ShowRows(QChart* chart, const ChannelStore& store, int channel, int first, int last) {
  for (QAbstractAxis* axis : chart->axes(Qt::Horizontal))
    if (auto* x = qobject_cast<QCategoryAxis*>(axis)) LabelRows(x, store, channel, first, last);
}

std::vector<CategoryLabel> ChartCategoryLabels(const QChart* chart) {
  std::vector<CategoryLabel> out;
  for (QAbstractAxis* axis : chart->axes(Qt::Horizontal)) {
    auto* categories = qobject_cast<QCategoryAxis*>(axis);
    if (!categories) continue;
    for (const QString& label : categories->categoriesLabels()) {
      QString text = label;
      text.remove(kZeroWidthSpace);
      // endValue is the row the label was appended at.
      out.push_back({text, categories->endValue(label)});
    }
  }
  return out;
}

}  // namespace vorna3::ui
