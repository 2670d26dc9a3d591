// "Show Archive…": the archive's passes and trends in a window of their own.
//
// Above, the pass list (start, end, duration, frames, telemetry frames,
// sources; sortable by any column): selecting a pass shows its span in the
// trend chart, a double click opens it in the main window. Below, the trend
// chart with up to four channels and a range: the whole mission, the last
// 30 days, 7 days or day, or a span typed in the "from" and "to" fields
// (which show the span in view). At the bottom, a status line with the
// archive's size, passes and frames.
//
// Everything the window reads from the archive is read in its worker
// thread, with an Archive of its own: the pass list and summary when the
// window is shown and after every change (Refresh), the trend's buckets and
// samples as the chart asks, a pass's frames when it is opened, the rows of
// a CSV export.
#pragma once

#include <QLocale>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "ui/archive_worker.h"
#include "ui/trend_chart.h"

class QComboBox;
class QLineEdit;
class QTableView;

namespace vorna3::ui {

class PassListModel;
class StatusLine;

class ArchiveWindow : public QWidget {
  Q_OBJECT
 public:
  enum class Range { WholeMission, Last30Days, Last7Days, LastDay, Typed };

  // `location` names the archive on the status line; `passGap` keeps the
  // samples of different passes unjoined.
  ArchiveWindow(ArchiveOpener opener, std::string location, const QLocale& locale,
                UtcMillis passGap, QWidget* parent = nullptr);
  ~ArchiveWindow() override;

  // Reads the pass list and the summary again, and the trend's data (after
  // an import, or while a live pass is archived).
  void Refresh();

  PassListModel* Passes() const { return passes_; }
  TrendChart* Chart() const { return chart_; }
  StatusLine* Status() const { return status_; }

  // Chooses `channel` (0: none) in slot `slot` of the chart.
  void SetChannel(int slot, int channel);
  // Chooses a range; for Range::Typed, the span typed.
  void SetRange(Range range, TimeSpan typed = {});
  // The clock of "last 30 days" and the others (tests set their own).
  std::function<UtcMillis()> now;

  // Opens the pass in `row` of the pass list, as a double click does.
  void OpenPassAt(int row);
  // Opens the pass that holds `time`, at the sample of `channel` received
  // then (channel 0: at its start).
  void OpenPassAtSample(int channel, UtcMillis time);

  // Replies that have come back from the worker thread so far (tests wait
  // for them).
  uint64_t Replies() const { return replies_; }

 signals:
  // A pass's frames are written as a capture at `path`: the main window
  // loads it, then shows sample `sample` of `channel` (channel 0: as any
  // load).
  void PassReady(const QString& path, int channel, int sample);

 private:
  void Build();
  void ShowPasses(std::vector<PassInfo> passes);
  void OnChannelsChosen();
  void OnRangeChosen();
  void OnTypedSpan();
  void ShowViewSpan(TimeSpan view);
  void ApplyRange();
  void ExportCsv(const QString& path, TimeSpan view, const std::vector<int>& channels);
  void Say(const QString& text);
  void Arrived() { ++replies_; }

  std::string location_;
  QLocale locale_;
  UtcMillis passGap_;
  QTableView* passView_ = nullptr;
  PassListModel* passes_ = nullptr;
  TrendChart* chart_ = nullptr;
  QComboBox* channelChoice_[TrendChart::kMaxChannels] = {};
  QComboBox* range_ = nullptr;
  QLineEdit* from_ = nullptr;
  QLineEdit* to_ = nullptr;
  StatusLine* status_ = nullptr;
  TimeSpan mission_{0, 0};
  TimeSpan typed_{0, 0};
  QString summary_;
  uint64_t replies_ = 0;
  // The newest trend request: older ones still waiting are dropped.
  std::shared_ptr<std::atomic<uint64_t>> newestTrend_;
  // Last: its thread ends (and its jobs finish) before the rest goes.
  std::unique_ptr<ArchiveWorker> worker_;
};

}  // namespace vorna3::ui
