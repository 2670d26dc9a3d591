/*
 * Presents the archive's passes as a sortable table without ever moving the passes themselves.
 * passes_ keeps the archive's order, oldest first, and order_ maps each row to an index into it.
 * SetPasses and sort both rebuild order_ through Order: SetPasses does so inside a model reset,
 * and sort inside a layout change that moves persistent indexes to their pass's new row. data and
 * headerData format each column. RowOfTime binary-searches passes_ by start time and then maps the
 * result back to a row through order_.
 */
#include "ui/pass_list_model.h"

#include <QStringList>
#include <algorithm>
#include <variant>

#include "ui/archive_texts.h"

namespace vorna3::ui {

namespace {

// Returns an empty string for a pass with no sources. Order also uses this text as the sort key of
// the Sources column, so that column sorts alphabetically.
QString SourcesText(const PassInfo& p) {
  QStringList labels;
  for (const std::string& s : p.sources) labels << QString::fromStdString(s);
  return labels.join(QStringLiteral(", "));
}

}  // namespace

PassListModel::PassListModel(const QLocale& locale, QObject* parent)
    : QAbstractTableModel(parent), locale_(locale) {}

void PassListModel::SetPasses(std::vector<PassInfo> passes) {
  // A reset rather than a layout change, because the old rows need not match the new passes; Order
  // keeps the last sort column and direction.
  beginResetModel();
  passes_ = std::move(passes);
  Order();
  endResetModel();
}

int PassListModel::RowOfTime(UtcMillis time) const {
  // Passes are oldest first and do not overlap: the last that starts at or
  // before `time`.
  const auto after = std::upper_bound(passes_.begin(), passes_.end(), time,
                                      [](UtcMillis t, const PassInfo& p) { return t < p.start; });
  // Example with passes [100, 200] and [300, 400]: time 250 picks the first pass and is past its
  // end, so -1; time 300 picks the second; time 50 is before every start, so -1.
  if (after == passes_.begin()) return -1;
  const size_t pass = static_cast<size_t>(after - passes_.begin()) - 1;
  if (time > passes_[pass].end) return -1;
  // This is a linear search over the rows, because order_ maps rows to passes only.
  const auto row = std::find(order_.begin(), order_.end(), pass);
  return static_cast<int>(row - order_.begin());
}

int PassListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(passes_.size());
}

int PassListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant PassListModel::data(const QModelIndex& index, int role) const {
  // Rows outside the model give an empty variant instead of reading past passes_.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const PassInfo& p = PassAt(index.row());
  if (role == Qt::TextAlignmentRole) {
    // This relies on the order of the enum: Duration, Frames and TelemetryFrames lie between these
    // two bounds.
    const bool number = index.column() >= Duration && index.column() <= TelemetryFrames;
    return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
  }
  // Tooltips show the same text as the cell, so text cut off in a narrow column can still be read.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const QLocale& locale = locale_;
  switch (index.column()) {
    case Start:
      return PassTimeText(p.start);
    case End:
      return PassTimeText(p.end);
    case Duration:
      return DurationText(p.end - p.start);
    case Frames:
      return CountText(p.frames, locale);
    case TelemetryFrames:
      return CountText(p.telemetryFrames, locale);
    case Sources:
      return SourcesText(p);
    default:
      return {};
  }
}

QVariant PassListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Start:
      return QStringLiteral("Start (UTC)");
    case End:
      return QStringLiteral("End (UTC)");
    case Duration:
      return QStringLiteral("Duration");
    case Frames:
      return QStringLiteral("Frames");
    case TelemetryFrames:
      return QStringLiteral("Telemetry");
    case Sources:
      return QStringLiteral("Sources");
    default:
      return {};
  }
}

void PassListModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= ColumnCount) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The persistent indexes must be read before Order runs, while order_ still maps their old rows
  // to passes.
  const QModelIndexList before = persistentIndexList();
  std::vector<size_t> passesBefore;
  for (const QModelIndex& i : before) passesBefore.push_back(order_[static_cast<size_t>(i.row())]);
  sortColumn_ = column;
  sortOrder_ = order;
  Order();
  // Persistent indexes (the selection, the current row) follow their pass.
  std::vector<int> rowOf(passes_.size());
  // This is the inverse of order_, mapping a pass to its new row.
  for (size_t row = 0; row < order_.size(); ++row) rowOf[order_[row]] = static_cast<int>(row);
  QModelIndexList after;
  for (size_t i = 0; i < passesBefore.size(); ++i)
    after << index(rowOf[passesBefore[i]], before[static_cast<qsizetype>(i)].column());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void PassListModel::Order() {
  order_.resize(passes_.size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  // Ties keep the passes' time order, whichever way the column is sorted.
  const auto key = [this](const PassInfo& p) -> std::variant<int64_t, uint64_t, QString> {
    switch (sortColumn_) {
      case End:
        return p.end;
      case Duration:
        return p.end - p.start;
      case Frames:
        return p.frames;
      case TelemetryFrames:
        return p.telemetryFrames;
      case Sources:
        return SourcesText(p);
      default:
        return p.start;
    }
  };
  const bool down = sortOrder_ == Qt::DescendingOrder;
  std::vector<std::variant<int64_t, uint64_t, QString>> keys;
  keys.reserve(passes_.size());
  for (const PassInfo& p : passes_) keys.push_back(key(p));
  std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
    // Descending order swaps the arguments rather than negating the result. The comparison stays
    // strict, so equal keys compare false both ways and stable_sort leaves them in archive order.
    return down ? keys[b] < keys[a] : keys[a] < keys[b];
  });
}

}  // namespace vorna3::ui
