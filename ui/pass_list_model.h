// The archive's pass list as a table: start, end, duration, frames,
// telemetry frames and sources of every pass. The model holds the passes as
// the archive gave them and an order of rows; sorting reorders the rows only
// (10,000 passes sort in a few milliseconds).
#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <vector>

#include "archive/archive.h"

namespace vorna3::ui {

class PassListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Start, End, Duration, Frames, TelemetryFrames, Sources, ColumnCount };

  // Counts are written with the digit grouping of `locale`.
  explicit PassListModel(const QLocale& locale, QObject* parent = nullptr);

  // Shows `passes` (oldest first, as Archive::Passes gives them) in the
  // order last sorted by.
  void SetPasses(std::vector<PassInfo> passes);

  // The pass shown in `row`.
  const PassInfo& PassAt(int row) const { return passes_[order_[static_cast<size_t>(row)]]; }
  // The row of the pass whose span holds `time`, or -1.
  int RowOfTime(UtcMillis time) const;
  // Every pass, oldest first.
  const std::vector<PassInfo>& Passes() const { return passes_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  void Order();

  QLocale locale_;
  std::vector<PassInfo> passes_;
  std::vector<size_t> order_;  // row -> pass
  int sortColumn_ = Start;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace vorna3::ui
