// Keys that move through the samples while the value panel or the chart has
// the focus: Left and Right one sample, Page Up and Page Down ten, Home and
// End the first and last. They act on the sample scroll bar, so a move runs
// as if the user had moved the bar. Elsewhere (the lists, the hex dump) the
// keys keep their usual meaning.
#pragma once

#include <QObject>
#include <optional>

class QScrollBar;
class QWidget;

namespace vorna3::ui {

class SampleKeys : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPageSamples = 10;

  SampleKeys(QScrollBar* samples, QObject* parent);

  // The keys act while `area` or a control inside it has the focus.
  void Watch(QWidget* area);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The scroll bar value for `key`; none for a key that is not ours.
  std::optional<int> Target(int key) const;

  QScrollBar* samples_;
};

}  // namespace vorna3::ui
