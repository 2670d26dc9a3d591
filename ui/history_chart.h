// MSChart1 as a tool: the history chart of the selected channel with a
// marker on the sample the value fields show, a hover text per sample, a
// click that selects a sample, zoom and pan of the sample axis, and a
// context menu that saves the chart (PNG, SVG) and copies or exports the
// history.
//
// The chart reads the history through the store it was drawn from; it keeps
// no copy of it besides the series it draws. Moving the marker, hovering,
// zooming and panning place a few items and change the sample axis's range
// and labels; only Draw builds the series.
#pragma once

#include <QLocale>
#include <QPoint>
#include <QtCharts/QChartView>
#include <functional>

#include "decoding/channel_store.h"
#include "session/limits.h"
#include "ui/save_path.h"

class QAction;
class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsEllipseItem;
class QGraphicsSimpleTextItem;

namespace vorna3::ui {

class LimitOverlay;

class HistoryChart : public QChartView {
  Q_OBJECT
 public:
  using SavePathChooser = ui::SavePathChooser;

  // Values in hover texts are written as the value fields write them in
  // `locale`.
  explicit HistoryChart(const QLocale& locale, QWidget* parent = nullptr);
  ~HistoryChart() override;

  // Draws the whole history of `channel`: bars when `bars`, a line otherwise,
  // every row in view. With `keepRows` ("B" redraws in the other style) a
  // redraw of the history on display keeps the rows in view.
  void Draw(const ChannelStore& store, int channel, bool bars, bool keepRows = false);

  // The limits the chart draws, read through `table` (which must outlive the
  // chart) at each Draw; without a table, none.
  void SetLimits(const LimitTable* table) { limitTable_ = table; }
  // What the chart draws of the limits of its channel.
  const LimitOverlay& Limits() const { return *limits_; }

  // Marks sample k (from 1); a sample outside the history hides the marker.
  // Moves two items; the series stay as they are.
  void SetMarker(int k);
  int Marker() const { return marker_; }
  // Where the marker is drawn, in viewport coordinates; empty when hidden.
  QRectF MarkerRect() const;

  // The sample (from 1) under a viewport position, 0 when there is none.
  int SampleAt(const QPoint& pos) const;

  // Rows in view: the first (from 0) and how many.
  int FirstRow() const { return first_; }
  int RowsInView() const { return rows_ > 0 ? last_ - first_ + 1 : 0; }
  // Shows `count` rows from row `first`, kept within the history (at least
  // a few rows, at most all of them).
  void ShowRows(int first, int count);
  // Shows the whole history again.
  void ShowAllRows();

  // The hover text on display, empty when no sample is hovered.
  QString HoverText() const;
  // Removes the hover text and guide (before a picture is taken).
  void ClearHover();

  // The history as "k;time;value" lines, each ended by "\n", exactly as
  // `vorna3-decode --history` prints them.
  QString HistoryValuesText() const;

  // Replaces the file dialog of the save and export commands (tests).
  void SetSavePathChooser(SavePathChooser chooser);

  // The commands of the context menu, each also reachable by name.
  QAction* SavePngAction() const { return savePng_; }
  QAction* SaveSvgAction() const { return saveSvg_; }
  QAction* CopyValuesAction() const { return copyValues_; }
  QAction* ExportCsvAction() const { return exportCsv_; }

 signals:
  // A click on sample k's bar or point (or its row of the plot).
  void SampleClicked(int k);
  // The outcome of a save, copy or export, for the status line.
  void StatusMessage(const QString& text);

 protected:
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void BuildActions();
  void UpdateActions();
  void PlaceMarker();
  void OutlineBars();
  void Hover(const QPoint& pos);
  QString HoverTextOf(int k) const;
  QString Caption() const;      // "Bus Voltage (V)"
  QString ChannelName() const;  // "Bus Voltage"
  // Chart item coordinates of a point in sample axis units (row, value).
  QPointF ChartPoint(double row, double value) const;
  double RowAt(const QPoint& pos) const;
  double PixelsPerRow() const;
  QString ChooseSavePath(const QString& title, const QString& filter, const QString& extension);
  void OnSavePng();
  void OnSaveSvg();
  void OnCopyValues();
  void OnExportCsv();

  QChart* chart_;
  QLocale locale_;
  const ChannelStore* store_ = nullptr;
  int channel_ = 0;
  bool bars_ = true;
  int rows_ = 0;   // samples drawn
  int first_ = 0;  // rows in view: first_..last_
  int last_ = -1;
  int marker_ = 0;
  int hovered_ = 0;
  bool outlined_ = false;  // bars drawn with a white outline
  QPoint hoverPos_;

  QGraphicsRectItem* markerBand_;
  QGraphicsRectItem* markerBar_;
  QGraphicsEllipseItem* markerPoint_;
  QGraphicsLineItem* hoverGuide_;
  QGraphicsRectItem* hoverBox_;
  QGraphicsSimpleTextItem* hoverLabel_;
  LimitOverlay* limits_;
  const LimitTable* limitTable_ = nullptr;

  // A left press in the plot: a click when released where it began, a pan
  // once it moves further.
  bool pressed_ = false;
  bool panning_ = false;
  QPoint pressPos_;
  int pressFirst_ = 0;
  int wheelRest_ = 0;  // wheel angle not yet turned into zoom steps

  QAction* savePng_;
  QAction* saveSvg_;
  QAction* copyValues_;
  QAction* exportCsv_;
  QAction* showAll_;
  SavePathAsker savePath_;
};

}  // namespace vorna3::ui
