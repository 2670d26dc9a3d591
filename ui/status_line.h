// The status line: a read-only line whose whole text stays its text (to
// copy, and for whoever reads it), but which, when the text is wider than
// the line, shows a shorter form instead of cutting the text off at the
// edge: the short form its owner gives, or the text with its middle left
// out, so that how it ends (a capture's name, a file that was written) stays
// in view. The whole text is then its tooltip.
#pragma once

#include <QLineEdit>

namespace vorna3::ui {

class StatusLine : public QLineEdit {
  Q_OBJECT
 public:
  explicit StatusLine(QWidget* parent = nullptr);
  // Shows `text`, or `shorter` when `text` does not fit.
  void Show(const QString& text, const QString& shorter = {});
  // What the line shows now.
  QString Shown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect TextRect() const;
  QString shorter_;
};

}  // namespace vorna3::ui
