// The history chart's context menu: save the chart as PNG or SVG, copy the
// history as text, export it as a CSV file, and show the whole history.
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QSvgGenerator>

#include "decoding/channel_table.h"
#include "output/history_file.h"
#include "session/texts.h"
#include "ui/history_chart.h"
#include "ui/limit_overlay.h"
#include "ui/load_feedback.h"
#include "ui/object_names.h"
#include "ui/window_picture.h"

namespace vorna3::ui {

// The actions are added to the widget, so contextMenuEvent can show them in order straight from
// actions(), separators included; their object names let them be found by name.
void HistoryChart::BuildActions() {
  const auto add = [this](const QString& text, const char* name, void (HistoryChart::*slot)()) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
    return action;
  };
  const auto separator = [this] {
    auto* s = new QAction(this);
    s->setSeparator(true);
    addAction(s);
  };
  savePng_ = add(QStringLiteral("Save Chart as PNG\u2026"), names::kSaveChartPng,
                 &HistoryChart::OnSavePng);
  saveSvg_ = add(QStringLiteral("Save Chart as SVG\u2026"), names::kSaveChartSvg,
                 &HistoryChart::OnSaveSvg);
  separator();
  copyValues_ = add(QStringLiteral("Copy Values"), names::kCopyValues, &HistoryChart::OnCopyValues);
  exportCsv_ = add(QStringLiteral("Export History as CSV\u2026"), names::kExportHistoryCsv,
                   &HistoryChart::OnExportCsv);
  separator();
  showAll_ = add(QStringLiteral("Show Whole History"), names::kShowWholeHistory,
                 &HistoryChart::ShowAllRows);
}

// Runs after each Draw and ShowRows: saving, copying and exporting need at least one row, and
// showing everything is offered only while zoomed in.
void HistoryChart::UpdateActions() {
  for (QAction* a : {savePng_, saveSvg_, copyValues_, exportCsv_}) a->setEnabled(rows_ > 0);
  showAll_->setEnabled(RowsInView() < rows_);
}

void HistoryChart::contextMenuEvent(QContextMenuEvent* event) {
  ClearHover();
  // The menu takes the mouse, so a release may never arrive; the press state is reset so no pan or
  // click is left pending.
  pressed_ = panning_ = false;
  QMenu::exec(actions(), event->globalPos(), nullptr, this);
}

// ---- Saving, copying, exporting ----

void HistoryChart::SetSavePathChooser(SavePathChooser chooser) {
  savePath_.SetChooser(std::move(chooser));
}

QString HistoryChart::ChannelName() const {
  const ChannelDef* def = FindChannel(channel_);
  return def ? Latin1(def->name) : QString::number(channel_);
}

QString HistoryChart::Caption() const {
  const ChannelDef* def = FindChannel(channel_);
  return def ? Latin1(ChannelCaption(*def)) : QString::number(channel_);
}

QString HistoryChart::ChooseSavePath(const QString& title, const QString& filter,
                                     const QString& extension) {
  // The suggested file name is the channel name plus the extension.
  return savePath_.Ask(this, title, filter, ChannelName() + extension, extension);
}

void HistoryChart::OnSavePng() {
  const QString path = ChooseSavePath(QStringLiteral("Save Chart as PNG"),
                                      QStringLiteral("PNG Images (*.png)"), QStringLiteral(".png"));
  // An empty path means the dialog was cancelled, and nothing is written.
  if (path.isEmpty()) return;
  ClearHover();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The hover is cleared first so the grab does not show it; the image is encoded into memory and
  // then written by WritePictureFile, whose status becomes the status message.
  grab().toImage().save(&buffer, "PNG");
  emit StatusMessage(QString::fromStdString(WritePictureFile(PathBytes(path), png).status));
}

void HistoryChart::OnSaveSvg() {
  const QString path = ChooseSavePath(QStringLiteral("Save Chart as SVG"),
                                      QStringLiteral("SVG Images (*.svg)"), QStringLiteral(".svg"));
  if (path.isEmpty()) return;
  ClearHover();
  QByteArray svg;
  QBuffer buffer(&svg);
  buffer.open(QIODevice::WriteOnly);
  const QRect area = viewport()->rect();
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(area.size());
  // Size and view box both equal the viewport, so the SVG has the same dimensions as the widget on
  // screen.
  generator.setViewBox(area);
  generator.setTitle(Caption());
  QPainter painter(&generator);
  painter.setRenderHints(renderHints());
  // Vector output is switched on only while the scene is rendered into the SVG and then switched
  // back for the screen.
  limits_->SetVectorOutput(true);
  scene()->render(&painter, QRectF(area), mapToScene(area).boundingRect());
  limits_->SetVectorOutput(false);
  painter.end();
  emit StatusMessage(QString::fromStdString(WritePictureFile(PathBytes(path), svg).status));
}

QString HistoryChart::HistoryValuesText() const {
  // Before the first Draw there is no store, and the text is empty.
  if (!store_) return {};
  return QString::fromLatin1(HistoryText(*store_, channel_, "\n"));
}

void HistoryChart::OnCopyValues() {
  QApplication::clipboard()->setText(HistoryValuesText());
  // The count is rows_, the number of rows drawn, not the rows in view.
  emit StatusMessage(QStringLiteral("%1 values of %2 copied").arg(rows_).arg(ChannelName()));
}

void HistoryChart::OnExportCsv() {
  const QString path = ChooseSavePath(QStringLiteral("Export History as CSV"),
                                      QStringLiteral("CSV Files (*.csv)"), QStringLiteral(".csv"));
  // Exporting also needs a drawn history; without a store, the chosen path is dropped silently.
  if (path.isEmpty() || !store_) return;
  emit StatusMessage(
      QString::fromStdString(WriteHistoryCSV(PathBytes(path), *store_, channel_).status));
}

}  // namespace vorna3::ui
