// The history chart of one channel: one row per sample, the value as a bar
// or as a point of a line, rows labelled with the time of day.
#pragma once

#include <QString>
#include <vector>

#include "decoding/channel_store.h"
#include "session/limits.h"

class QChart;

namespace vorna3::ui {

// Rows per category label and tick mark: above 40 rows, rows / 40 rounded
// to the nearest integer with halves to the even neighbour; 0 (the chart's
// own choice) for 40 rows or fewer.
int LabelSpacing(int rows);

// The row label of a reception time: its characters 12 to 19 (the time of
// day of "2018-01-19 12:34:56"), empty for a shorter text.
QString TimeOfDay(std::string_view time);

// Draws the whole history of `channel` into `chart`, replacing what was
// there: bars when `bars`, a line otherwise. A channel without samples
// leaves the chart empty. The value axis also takes in the channel's
// `limits`, when it has any, so that their lines are in view.
void DrawChannelChart(QChart* chart, const ChannelStore& store, int channel, bool bars,
                      const ChannelLimits* limits = nullptr);

// Shows rows `first`..`last` (from 0) of the history DrawChannelChart drew:
// the sample axis's range, and its labels by the spacing rule applied to the
// rows in view. The series keep their data.
void ShowRows(QChart* chart, const ChannelStore& store, int channel, int first, int last);

// The category labels the chart shows, with the row each one stands at.
struct CategoryLabel {
  QString text;
  double row;
};
std::vector<CategoryLabel> ChartCategoryLabels(const QChart* chart);

}  // namespace vorna3::ui
