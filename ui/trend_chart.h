// The archive's trend chart: up to four channels over a span of UTC time,
// each with its own value scale and colour. Where a pixel column holds more
// samples than one, a channel is drawn as the minimum-maximum band of each
// column with a line through the columns' means (from Archive::Buckets);
// zoomed in far enough, as every sample (from Archive::Samples).
//
// The chart keeps only what it draws: for each channel, the data of the span
// in view and one view's width either side of it, at one bucket per pixel
// column. The mouse wheel zooms the time axis around the pointer, a drag
// pans it, a double click or Escape shows the range chosen again; a hover
// shows a sample's (or a column's) time and values as the value fields write
// them; a click on a sample (or a column) asks for its pass. Zooming and
// panning redraw at once from what is kept, and ask for data at the new
// resolution when what is kept does not cover the view; the data comes back
// later (Deliver), from the archive's worker thread.
#pragma once

#include <QLocale>
#include <QWidget>
#include <functional>
#include <vector>

#include "session/limits.h"
#include "ui/save_path.h"
#include "ui/trend_data.h"

class QAction;

namespace vorna3::ui {

class TrendChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxChannels = 4;
  // The shortest span a zoom shows.
  static constexpr UtcMillis kMinSpan = 1000;

  // Asks for the data of a request; the answer goes to Deliver.
  using Fetcher = std::function<void(const TrendRequest&)>;
  using SavePathChooser = ui::SavePathChooser;

  explicit TrendChart(const QLocale& locale, QWidget* parent = nullptr);
  ~TrendChart() override;

  void SetFetcher(Fetcher fetcher) { fetcher_ = std::move(fetcher); }
  // The channels drawn (at most four), in the colours of their slots.
  void SetChannels(const std::vector<int>& channels);
  const std::vector<int>& Channels() const { return channels_; }
  static QColor SlotColour(int slot);

  // The range chosen: shown now, and again after a double click or Escape.
  void SetHome(TimeSpan span);
  TimeSpan Home() const { return home_; }
  // The whole mission (the first to the last sample archived): zooming out
  // and panning stay within it and the range chosen.
  void SetMission(TimeSpan span);
  // Samples further apart than this are not joined by a line.
  void SetPassGap(UtcMillis millis) { passGap_ = millis; }
  // The limits drawn (each channel's as dashed lines on its scale) and the
  // spans out of them marked in a strip along the bottom of the plot, one
  // per channel; `limits` must outlive the chart (nullptr: none). Changed
  // limits are drawn at the next repaint.
  void SetLimits(const LimitTable* limits) {
    limits_ = limits;
    update();
  }
  // The level of slot `slot`'s data over [from, to) as drawn in its strip:
  // the worst level of any sample there (or of any column's minimum and
  // maximum).
  Level LevelIn(int slot, TimeSpan span) const;

  // The span in view.
  TimeSpan View() const { return view_; }
  // Shows `span` (kept within the limits of zoom and pan).
  void ShowSpan(TimeSpan span);
  // Asks for the data in view again (the archive has changed); what is
  // kept is drawn until it comes.
  void Reload();

  // The answer to a request; older answers than the last request are
  // ignored, unless nothing newer is kept.
  void Deliver(const TrendReply& reply);
  // A request is out and not yet answered.
  bool Waiting() const { return asked_ > answered_; }
  // The data kept for slot `slot`; nullptr before any arrived.
  const ChannelTrend* Data(int slot) const;
  // The last failure of the archive, empty when the last answer was sound.
  const QString& Problem() const { return problem_; }

  // The plot area in widget coordinates.
  QRectF PlotRect() const;
  // Widget coordinates of a time, and of a value on slot `slot`'s scale.
  double XOf(UtcMillis t) const;
  double YOf(int slot, double value) const;
  // The hover text on display, empty when nothing is hovered.
  const QString& HoverText() const { return hoverText_; }

  // Draws the chart onto `painter` at `size` (the widget, a PNG, an SVG).
  void Render(QPainter& painter, const QSize& size) const;

  // Replaces the file dialog of the save and export commands (tests).
  void SetSavePathChooser(SavePathChooser chooser) { savePath_.SetChooser(std::move(chooser)); }
  QAction* SavePngAction() const { return savePng_; }
  QAction* SaveSvgAction() const { return saveSvg_; }
  QAction* ExportCsvAction() const { return exportCsv_; }

 signals:
  // The span in view changed (zoom, pan, a new range).
  void ViewChanged(TimeSpan view);
  // A click on a sample drawn one by one.
  void SampleClicked(int channel, UtcMillis time);
  // A click on a pixel column that holds samples of `channel`.
  void ColumnClicked(int channel, TimeSpan column);
  // "Export Shown Range as CSV…": the chosen file, for the window to write.
  void ExportRequested(const QString& path, TimeSpan view, const std::vector<int>& channels);
  // The outcome of a save, for the status line.
  void StatusMessage(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Hit {
    int slot = -1;
    UtcMillis time = 0;  // a sample's time
    TimeSpan column;     // or a column's span
    bool exact = false;
  };

  // The plot area of a chart drawn at `size`.
  QRectF PlotRectFor(const QSize& size) const;
  // Slot `slot`'s value scale: round numbers around the values in view.
  struct Scale;
  Scale ScaleOf(int slot, const QRectF& plot) const;
  void PaintSeries(QPainter& p, int slot, const Scale& scale, const QRectF& plot) const;
  void PaintLimits(QPainter& p, int slot, const Scale& scale, const QRectF& plot) const;
  void PaintHover(QPainter& p) const;
  // Asks for data when what is kept does not cover the view at one bucket
  // per pixel column.
  void RequestIfNeeded();
  bool Covers(size_t slot) const;
  void SetView(TimeSpan view);
  TimeSpan Limits() const;
  UtcMillis TimeAt(double x) const;
  double MillisPerPixel() const;
  void Hover(const QPoint& pos);
  void ClearHover();
  QString HoverTextAt(const QPoint& pos, double& guideX) const;
  Hit HitAt(const QPoint& pos) const;
  void BuildActions();
  void UpdateActions();
  QString ChooseSavePath(const QString& title, const QString& filter, const QString& extension);
  void OnSavePng();
  void OnSaveSvg();
  void OnExportCsv();

  QLocale locale_;
  std::vector<int> channels_;
  std::vector<ChannelTrend> data_;  // per slot; channel 0 until data came
  // Data from requests before this one is drawn, but asked for again.
  uint64_t reloadFrom_ = 0;
  std::vector<uint64_t> dataGeneration_;  // per slot: the request it came from
  TimeSpan home_{0, 0};
  TimeSpan mission_{0, 0};
  TimeSpan view_{0, 0};
  UtcMillis passGap_ = 15 * 60 * 1000;
  const LimitTable* limits_ = nullptr;
  Fetcher fetcher_;
  struct Asked {
    TimeSpan span{0, 0};
    double millisPerBucket = 0;
  };
  Asked lastAsked_;        // what the last request asked for
  uint64_t asked_ = 0;     // generation of the last request
  uint64_t answered_ = 0;  // and of the last answer
  QString problem_;

  QString hoverText_;
  QPoint hoverPos_;
  double guideX_ = -1;
  bool pressed_ = false;
  bool panning_ = false;
  QPoint pressPos_;
  TimeSpan pressView_;
  int wheelRest_ = 0;

  QAction* savePng_;
  QAction* saveSvg_;
  QAction* exportCsv_;
  QAction* showHome_;
  SavePathAsker savePath_;
};

}  // namespace vorna3::ui
