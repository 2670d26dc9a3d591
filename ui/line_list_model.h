// A read-only list of text lines made on demand from data the session holds.
// The lines are never stored: the model only knows which lines there are and
// asks for a line's text when a view paints it, so a list of hundreds of
// thousands of frames costs nothing at load time.
//
// The lines are numbered for good: the list shows lines [first, end), and
// both ends may grow (the data forgets its oldest lines while new ones
// come). Row r shows line first + r.
#pragma once

#include <QAbstractListModel>
#include <QTreeView>
#include <functional>

namespace vorna3::ui {

class LineListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // The end of the lines: one past the last.
  using CountFn = std::function<qint64()>;
  // The first line kept.
  using FirstFn = std::function<qint64()>;
  using LineFn = std::function<QString(qint64 line)>;
  // Upper bound of a line's length in characters (for the horizontal scroll
  // range); may overestimate.
  using WidthFn = std::function<int(qint64 line)>;

  LineListModel(CountFn count, LineFn line, WidthFn width = {}, QObject* parent = nullptr);

  // Where the lines start; without it, at line 0.
  void SetFirstLine(FirstFn first);
  // What is shown before a line's text (a colour, an icon); without it,
  // nothing.
  using DecorationFn = std::function<QVariant(qint64 line)>;
  void SetDecoration(DecorationFn decoration);

  // Brings the view up to the data: lines forgotten at the top are removed
  // in one batch and new ones inserted at the bottom in another. A list
  // whose first or end line went back (new data) is reset.
  void Sync();
  // Shows the data afresh (for a list whose entries are replaced).
  void Reload();

  // Length in characters of the longest row (0 without a width function).
  int WidestChars() const { return widestChars_; }
  // The line shown in row 0.
  qint64 FirstLine() const { return first_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void Widen(qint64 from, qint64 to);

  CountFn count_;
  FirstFn firstFn_;
  LineFn line_;
  WidthFn width_;
  DecorationFn decoration_;
  qint64 first_ = 0;  // the lines shown: first_..end_ - 1
  qint64 end_ = 0;
  int widestChars_ = 0;
};

// A list view for many lines of one height: no elision, a horizontal scroll
// range as wide as the longest line, and Ctrl+C copies the selected lines.
// Lines removed at the top leave the lines in view where they are.
class LineListView : public QTreeView {
  Q_OBJECT
 public:
  explicit LineListView(QWidget* parent = nullptr);
  void SetLineModel(LineListModel* model, const QFont& font);

  // Whether the last line is in view (or there is none): the vertical
  // scroll bar stands at its end, once the rows and scroll bars are laid
  // out. A hidden view (a tab page not shown) answers as it was left.
  bool AtEnd();
  // Shows the last line at the bottom; a hidden view does so when shown.
  void ScrollToEnd();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void FitColumn();
  // Lays out new rows and the scroll bars now rather than from the event
  // loop: both move the end.
  void LayOutNow();
  bool MeasureAtEnd();
  // Moves the view up by `rows` rows removed at the top, so that the lines
  // in view stay in view.
  void KeepLinesInView(int rows);
  LineListModel* lines_ = nullptr;
  // A hidden view has no true size to measure its end by: whether it was at
  // its end when hidden, and whether it is to show its end when shown.
  bool hiddenAtEnd_ = true;
  bool endWhenShown_ = false;
};

}  // namespace vorna3::ui
