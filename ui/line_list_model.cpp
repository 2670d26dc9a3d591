#include "ui/line_list_model.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

namespace vorna3::ui {

LineListModel::LineListModel(CountFn count, LineFn line, WidthFn width, QObject* parent)
    : QAbstractListModel(parent),
      count_(std::move(count)),
      line_(std::move(line)),
      width_(std::move(width)) {}

void LineListModel::SetFirstLine(FirstFn first) {
  firstFn_ = std::move(first);
}

void LineListModel::SetDecoration(DecorationFn decoration) {
  decoration_ = std::move(decoration);
}

void LineListModel::Sync() {
  const qint64 first = firstFn_ ? firstFn_() : 0;
  const qint64 end = std::max(count_(), first);
  if (first < first_ || end < end_) return Reload();

  // The lines forgotten at the top: every row, when even the first line kept
  // is past the rows shown.
  const qint64 dropped = std::min(first, end_) - first_;
  if (dropped > 0) {
    beginRemoveRows({}, 0, static_cast<int>(dropped - 1));
    first_ += dropped;
    endRemoveRows();
  }
  if (end_ < first) end_ = first_ = first;  // no rows either way
  if (end == end_) return;
  Widen(end_, end);
  beginInsertRows({}, static_cast<int>(end_ - first_), static_cast<int>(end - first_ - 1));
  end_ = end;
  endInsertRows();
}

void LineListModel::Reload() {
  beginResetModel();
  first_ = firstFn_ ? firstFn_() : 0;
  end_ = std::max(count_(), first_);
  widestChars_ = 0;
  Widen(first_, end_);
  endResetModel();
}

void LineListModel::Widen(qint64 from, qint64 to) {
  for (qint64 line = from; width_ && line < to; ++line)
    widestChars_ = std::max(widestChars_, width_(line));
}

int LineListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(end_ - first_);
}

QVariant LineListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= end_ - first_) return {};
  if (role == Qt::DisplayRole) return line_(first_ + index.row());
  if (role == Qt::DecorationRole && decoration_) return decoration_(first_ + index.row());
  return {};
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
  // Rows that came without a ScrollToEnd: the view stays where it was. A list
  // shown afresh (a new pass) follows its lines again, also while hidden.
  connect(model, &QAbstractItemModel::rowsInserted, this, [this] { endWhenShown_ = false; });
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    endWhenShown_ = false;
    hiddenAtEnd_ = true;
  });
  connect(model, &QAbstractItemModel::rowsRemoved, this,
          [this](const QModelIndex&, int first, int last) {
            if (first == 0) KeepLinesInView(last + 1);
          });
  FitColumn();
}

void LineListView::KeepLinesInView(int rows) {
  // The scroll bar counts rows, or pixels of rows of one height.
  QScrollBar* bar = verticalScrollBar();
  const int step = verticalScrollMode() == ScrollPerItem ? 1 : std::max(1, sizeHintForRow(0));
  bar->setValue(bar->value() - rows * step);
}

bool LineListView::AtEnd() {
  return isVisible() ? MeasureAtEnd() : hiddenAtEnd_;
}

bool LineListView::MeasureAtEnd() {
  LayOutNow();
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() >= bar->maximum();
}

void LineListView::ScrollToEnd() {
  if (!isVisible()) {
    // Laid out and scrolled when shown: laying out a hidden list of many
    // lines at every redraw would cost the event loop for nothing.
    hiddenAtEnd_ = endWhenShown_ = true;
    return;
  }
  LayOutNow();
  scrollToBottom();
}

void LineListView::showEvent(QShowEvent* event) {
  QTreeView::showEvent(event);
  if (!endWhenShown_) return;
  endWhenShown_ = false;
  LayOutNow();
  scrollToBottom();
}

void LineListView::hideEvent(QHideEvent* event) {
  hiddenAtEnd_ = MeasureAtEnd();
  QTreeView::hideEvent(event);
}

void LineListView::LayOutNow() {
  executeDelayedItemsLayout();
  updateGeometries();
  // A line wider than the view makes the horizontal scroll bar appear, from
  // a queued call; the rows' room shrinks then, and the end moves down.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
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
