/*
 * Moves and stretches tracked controls as their window grows, and keeps the window's geometry
 * between runs. A resize event on the client triggers Apply. Apply places each control at the
 * geometry recorded by Track, plus its share of the growth. Track should therefore be called while
 * the client is at its layout size.
 */
#include "ui/window_geometry.h"

#include <QEvent>
#include <QSettings>
#include <QWidget>

namespace vorna3::ui {

namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");

}  // namespace

GrowingLayout::GrowingLayout(QWidget* client, QSize layoutSize)
    : QObject(client), client_(client), base_(layoutSize) {
  client->setMinimumSize(base_);
  client->installEventFilter(this);
}

void GrowingLayout::Track(QWidget* control, Follow follow) {
  if (!control) return;
  tracked_.push_back({control, control->geometry(), follow});
}

void GrowingLayout::Apply() {
  // Growth below the layout size counts as 0, so controls never shrink below their recorded
  // geometry.
  const int dw = std::max(0, client_->width() - base_.width());
  const int dh = std::max(0, client_->height() - base_.height());
  // For example, 200 px of extra height gives the tabs 80 and the chart 120; the two parts always
  // sum to dh.
  const int tabs = dh * kTabsPercent / 100;
  const auto extra = [&](Share share, int all) {
    switch (share) {
      case Share::None:
        return 0;
      case Share::Tabs:
        return tabs;
      case Share::Chart:
        return dh - tabs;
      case Share::All:
        return all;
    }
    return 0;
  };
  for (const Tracked& t : tracked_) {
    // The QPointer is null once the control has been destroyed.
    if (!t.control) continue;
    const Follow& f = t.follow;
    t.control->setGeometry(t.base.x() + extra(f.x, dw), t.base.y() + extra(f.y, dh),
                           t.base.width() + extra(f.width, dw),
                           t.base.height() + extra(f.height, dh));
  }
}

bool GrowingLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) Apply();
  // The base result is returned, so the resize still reaches the client.
  return QObject::eventFilter(watched, event);
}

bool RestoreWindowGeometry(QWidget* window, QSettings& settings) {
  const QByteArray saved = settings.value(kGeometryKey).toByteArray();
  // An empty value returns false and leaves the window untouched.
  return !saved.isEmpty() && window->restoreGeometry(saved);
}

void SaveWindowGeometry(const QWidget* window, QSettings& settings) {
  settings.setValue(kGeometryKey, window->saveGeometry());
}

}  // namespace vorna3::ui
