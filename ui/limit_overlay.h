// The limits of the history chart's channel, drawn over its plot: a dashed
// line across the plot at each limit (red or yellow), and every bar or point
// beyond a limit again in that limit's colour. One item paints them all
// from the chart's present mapping, so that they follow zoom, pan and
// resizing without being rebuilt.
#pragma once

#include <QGraphicsItem>
#include <QPixmap>
#include <optional>
#include <vector>

#include "decoding/channel_store.h"
#include "session/limits.h"

class QChart;

namespace vorna3::ui {

class LimitOverlay : public QGraphicsItem {
 public:
  explicit LimitOverlay(QChart* chart);

  // The history drawn: its limits (none: nothing is drawn) and which samples
  // lie beyond them, as bars or points. Looks at each sample once.
  void Set(const ChannelStore& store, int channel, const ChannelLimits* limits, bool bars);
  // Rows first..last (from 0) are in view.
  void SetRows(int first, int last);
  // The plot area moved or changed its size.
  void PlotChanged();
  // While on, drawn as lines and shapes for a vector picture (SVG) rather
  // than copied from the pixmap it is kept in for the screen.
  void SetVectorOutput(bool on);

  // A row beyond a limit, and the level it is drawn in.
  struct Beyond {
    int row;
    double value;
    Level level;
  };
  const std::vector<Beyond>& BeyondRows() const { return beyond_; }
  // The limits drawn as lines, with their levels.
  struct Line {
    double value;
    Level level;
  };
  const std::vector<Line>& Lines() const { return lines_; }

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
             QWidget* widget = nullptr) override;

 private:
  QChart* chart_;
  QPixmap yellowMark_, redMark_;  // a point beyond a limit, drawn once
  std::vector<Beyond> beyond_;
  std::vector<Line> lines_;
  bool bars_ = true;
  int first_ = 0;
  int last_ = -1;
  QRectF area_;
};

}  // namespace vorna3::ui
