#include "ui/sample_keys.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace vorna3::ui {

SampleKeys::SampleKeys(QScrollBar* samples, QObject* parent) : QObject(parent), samples_(samples) {}

void SampleKeys::Watch(QWidget* area) {
  if (!area) return;
  area->installEventFilter(this);
  for (QWidget* child : area->findChildren<QWidget*>()) child->installEventFilter(this);
}

std::optional<int> SampleKeys::Target(int key) const {
  const int k = samples_->value();
  switch (key) {
    case Qt::Key_Left:
      return k - 1;
    case Qt::Key_Right:
      return k + 1;
    case Qt::Key_PageUp:
      return k - kPageSamples;
    case Qt::Key_PageDown:
      return k + kPageSamples;
    case Qt::Key_Home:
      return samples_->minimum();
    case Qt::Key_End:
      return samples_->maximum();
  }
  return std::nullopt;
}

bool SampleKeys::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
    return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  // Plain keys only; the keypad's arrows count too.
  const std::optional<int> target = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
                                        ? Target(key->key())
                                        : std::nullopt;
  if (!target) return QObject::eventFilter(watched, event);
  if (type == QEvent::ShortcutOverride) {
    // Ours, not a shortcut's: the key press follows.
    event->accept();
    return true;
  }
  // The bar keeps the value in its range; a disabled bar (no samples) stays.
  if (samples_->isEnabled()) samples_->setValue(*target);
  return true;
}

}  // namespace vorna3::ui
