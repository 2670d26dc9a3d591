/*
 * Shows a read-only line that keeps its whole text but paints a shorter form when that text is too
 * wide. Show stores the owner's short form, Shown picks what fits the contents rectangle TextRect
 * measures, and paintEvent paints that pick, leaving painting to the line edit when everything
 * fits or the line has focus.
 */
#include "ui/status_line.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace vorna3::ui {

namespace {
constexpr int kMargin = 2;  // a line edit's own margin beside its text
}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLineEdit(parent) {}

void StatusLine::Show(const QString& text, const QString& shorter) {
  shorter_ = shorter;
  setText(text);
  setCursorPosition(0);
  // The tooltip follows the width at this call; a later resize leaves it as it was.
  setToolTip(Shown() == text ? QString() : text);
}

QRect StatusLine::TextRect() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  return style()
      ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
      .marginsRemoved(textMargins())
      .adjusted(kMargin, 0, -kMargin, 0);
}

QString StatusLine::Shown() const {
  const QFontMetrics metrics(font());
  const int room = TextRect().width() - 1;  // a pixel for the cursor
  if (metrics.horizontalAdvance(text()) <= room) return text();
  if (!shorter_.isEmpty() && metrics.horizontalAdvance(shorter_) <= room) return shorter_;
  return metrics.elidedText(shorter_.isEmpty() ? text() : shorter_, Qt::ElideMiddle, room);
}

void StatusLine::paintEvent(QPaintEvent* event) {
  const QString shown = Shown();
  if (shown == text() || hasFocus()) {
    QLineEdit::paintEvent(event);  // whole, or being read and selected
    return;
  }
  QPainter p(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
  p.setPen(palette().color(QPalette::Text));
  p.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace vorna3::ui
