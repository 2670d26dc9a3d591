#include "ui/line_list_model.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

namespace vorna3::ui {

LineListModel::LineListModel(CountFn count, LineFn line, WidthFn width, QObject* parent)
    : QAbstractListModel(parent),
      count_(std::move(count)),
      line_(std::move(line)),
      width_(std::move(width)) {}

void LineListModel::Sync() {
  const int now = count_();
  if (now < rows_) return Reload();
  if (now == rows_) return;
  for (int r = rows_; width_ && r < now; ++r) widestChars_ = std::max(widestChars_, width_(r));
  beginInsertRows({}, rows_, now - 1);
  rows_ = now;
  endInsertRows();
}

void LineListModel::Reload() {
  beginResetModel();
  rows_ = count_();
  widestChars_ = 0;
  for (int r = 0; width_ && r < rows_; ++r) widestChars_ = std::max(widestChars_, width_(r));
  endResetModel();
}

int LineListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant LineListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return {};
  return line_(index.row());
}

LineListView::LineListView(QWidget* parent) : QTreeView(parent) {
  // One row height for all rows: no per-row measuring, however many rows.
  setUniformRowHeights(true);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setHeaderHidden(true);
  header()->setStretchLastSection(false);
  setTextElideMode(Qt::ElideNone);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void LineListView::SetLineModel(LineListModel* model, const QFont& font) {
  setFont(font);
  lines_ = model;
  setModel(model);
  connect(model, &QAbstractItemModel::rowsInserted, this, &LineListView::FitColumn);
  connect(model, &QAbstractItemModel::modelReset, this, &LineListView::FitColumn);
  FitColumn();
}

void LineListView::FitColumn() {
  const int chars = lines_->WidestChars();
  const int width = chars > 0
                        ? chars * QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) + 12
                        : viewport()->width();
  header()->resizeSection(0, std::max(width, viewport()->width()));
}

void LineListView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy) && selectionModel()) {
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    lines.reserve(rows.size());
    for (const QModelIndex& i : rows) lines << i.data().toString();
    QApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
    return;
  }
  QTreeView::keyPressEvent(event);
}

}  // namespace vorna3::ui
