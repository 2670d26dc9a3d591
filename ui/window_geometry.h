// A window that grows: the layout's size is the smallest, and the controls
// that show long histories and lists take the extra space. Also the window's
// size and place kept between runs.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <vector>

class QSettings;
class QWidget;

namespace vorna3::ui {

// Moves and stretches tracked controls when `client` grows beyond the size
// it had when they were tracked (their layout geometries). The extra width
// goes to every control that follows it; the extra height is split between
// the tab control and the chart frame below it. A control inside a tracked
// one is placed within its parent, so it follows the same part as that
// parent.
class GrowingLayout : public QObject {
  Q_OBJECT
 public:
  // How much of the extra width or height a control's edge follows.
  enum class Share {
    None,   // stays
    Tabs,   // the tab control's part of the extra height (heights only)
    Chart,  // the chart frame's part of the extra height (heights only)
    All,    // all of it
  };
  struct Follow {
    Share x = Share::None;  // moves right by
    Share y = Share::None;  // moves down by
    Share width = Share::None;
    Share height = Share::None;
  };

  // The tab control (hex dump, frame log) takes this share of the extra
  // height in percent, the chart frame the rest.
  static constexpr int kTabsPercent = 40;

  // `layoutSize` becomes the client's minimum size; tracked controls are at
  // their places for that size.
  GrowingLayout(QWidget* client, QSize layoutSize);

  // Tracks `control` from its present geometry.
  void Track(QWidget* control, Follow follow);

  // Places every tracked control for the client's present size.
  void Apply();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Tracked {
    QPointer<QWidget> control;
    QRect base;
    Follow follow;
  };
  QWidget* client_;
  QSize base_;
  std::vector<Tracked> tracked_;
};

// Restores the size and place saved by SaveWindowGeometry; false when
// nothing was saved (a first start) or it could not be used.
bool RestoreWindowGeometry(QWidget* window, QSettings& settings);
void SaveWindowGeometry(const QWidget* window, QSettings& settings);

}  // namespace vorna3::ui
