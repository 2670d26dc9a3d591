// A read-only list of text lines made on demand from data the session holds.
// The lines are never stored: the model only knows how many there are and
// asks for a line's text when a view paints it, so a list of hundreds of
// thousands of frames costs nothing at load time.
#pragma once

#include <QAbstractListModel>
#include <QTreeView>
#include <functional>

namespace vorna3::ui {

class LineListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using CountFn = std::function<int()>;
  using LineFn = std::function<QString(int row)>;
  // Upper bound of a row's length in characters (for the horizontal scroll
  // range); may overestimate.
  using WidthFn = std::function<int(int row)>;

  LineListModel(CountFn count, LineFn line, WidthFn width = {}, QObject* parent = nullptr);

  // Brings the view up to the data: new rows are inserted in one batch; a
  // list that got shorter is reset.
  void Sync();
  // Shows the data afresh (for a list whose entries are replaced).
  void Reload();

  // Length in characters of the longest row (0 without a width function).
  int WidestChars() const { return widestChars_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  CountFn count_;
  LineFn line_;
  WidthFn width_;
  int rows_ = 0;
  int widestChars_ = 0;
};

// A list view for many lines of one height: no elision, a horizontal scroll
// range as wide as the longest line, and Ctrl+C copies the selected lines.
class LineListView : public QTreeView {
  Q_OBJECT
 public:
  explicit LineListView(QWidget* parent = nullptr);
  void SetLineModel(LineListModel* model, const QFont& font);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FitColumn();
  LineListModel* lines_ = nullptr;
};

}  // namespace vorna3::ui
