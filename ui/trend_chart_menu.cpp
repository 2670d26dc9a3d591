// The trend chart's context menu: save the chart as PNG or SVG, export the
// samples of the span in view as a CSV file, and show the range chosen again.
#include <QAction>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QSvgGenerator>

#include "ui/archive_texts.h"
#include "ui/load_feedback.h"
#include "ui/object_names.h"
#include "ui/trend_chart.h"
#include "ui/window_picture.h"

namespace vorna3::ui {

// Creates the chart's actions in the order the context menu lists them, because contextMenuEvent
// shows actions() as they were added. `add` gives each action its object name, connects
// `triggered` to the slot and adds the action to the widget.
void TrendChart::BuildActions() {
  const auto add = [this](const QString& text, const char* name, void (TrendChart::*slot)()) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
    return action;
  };
  // Separators are actions too, so they stay in actions() and QMenu::exec draws them as dividers
  // at these places.
  const auto separator = [this] {
    auto* s = new QAction(this);
    s->setSeparator(true);
    addAction(s);
  };
  savePng_ = add(QStringLiteral("Save Chart as PNG\u2026"), names::archive::kSavePng,
                 &TrendChart::OnSavePng);
  saveSvg_ = add(QStringLiteral("Save Chart as SVG\u2026"), names::archive::kSaveSvg,
                 &TrendChart::OnSaveSvg);
  separator();
  exportCsv_ = add(QStringLiteral("Export Shown Span as CSV\u2026"), names::archive::kExportCsv,
                   &TrendChart::OnExportCsv);
  separator();
  showHome_ = new QAction(QStringLiteral("Show Whole Range"), this);
  showHome_->setObjectName(QLatin1String(names::archive::kShowRange));
  // This uses a lambda instead of `add` because SetView takes the span to show. home_ is read when
  // the action fires, so it always shows the range current at that moment.
  connect(showHome_, &QAction::triggered, this, [this] { SetView(home_); });
  addAction(showHome_);
}

// The picture and CSV actions need at least one channel and a non-empty view. For example, a view
// from 100 to 100 disables all three. "Show Whole Range" is enabled only while the view differs
// from home_.
void TrendChart::UpdateActions() {
  const bool drawn = !channels_.empty() && view_.to > view_.from;
  for (QAction* a : {savePng_, saveSvg_, exportCsv_}) a->setEnabled(drawn);
  showHome_->setEnabled(view_ != home_);
}

void TrendChart::contextMenuEvent(QContextMenuEvent* event) {
  // The hover and any press or pan end here, because the menu popup takes the mouse events that
  // follow, including a release the chart would otherwise see.
  ClearHover();
  pressed_ = panning_ = false;
  QMenu::exec(actions(), event->globalPos(), nullptr, this);
}

QString TrendChart::ChooseSavePath(const QString& title, const QString& filter,
                                   const QString& extension) {
  // The suggested file name uses each caption up to its first '('. For example, "Pressure (bar)"
  // and "Flow (l/min)" give "Trend Pressure, Flow.png". An empty returned path means no file was
  // chosen, and each caller then stops.
  QStringList names;
  for (const int channel : channels_)
    names << ChannelCaptionText(channel).section(u'(', 0, 0).trimmed();
  const QString name = QStringLiteral("Trend ") + names.join(QStringLiteral(", ")) + extension;
  return savePath_.Ask(this, title, filter, name, extension);
}

void TrendChart::OnSavePng() {
  const QString path = ChooseSavePath(QStringLiteral("Save Chart as PNG"),
                                      QStringLiteral("PNG Images (*.png)"), QStringLiteral(".png"));
  if (path.isEmpty()) return;
  QImage image(size(), QImage::Format_RGB32);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Render(painter, size());
  }
  // The PNG is encoded into memory, and WritePictureFile writes the bytes. The status text it
  // returns becomes the status message.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  emit StatusMessage(QString::fromStdString(WritePictureFile(PathBytes(path), png).status));
}

void TrendChart::OnSaveSvg() {
  const QString path = ChooseSavePath(QStringLiteral("Save Chart as SVG"),
                                      QStringLiteral("SVG Images (*.svg)"), QStringLiteral(".svg"));
  if (path.isEmpty()) return;
  QByteArray svg;
  QBuffer buffer(&svg);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  // The size and view box are both the widget's size, so Render's widget coordinates map one to
  // one onto the SVG.
  generator.setSize(size());
  generator.setViewBox(rect());
  QStringList captions;
  for (const int channel : channels_) captions << ChannelCaptionText(channel);
  generator.setTitle(captions.join(QStringLiteral(", ")));
  {
    QPainter painter(&generator);
    Render(painter, size());
  }
  emit StatusMessage(QString::fromStdString(WritePictureFile(PathBytes(path), svg).status));
}

void TrendChart::OnExportCsv() {
  const QString path = ChooseSavePath(QStringLiteral("Export Shown Span as CSV"),
                                      QStringLiteral("CSV Files (*.csv)"), QStringLiteral(".csv"));
  if (path.isEmpty()) return;
  // No file is written here; the path, the view span and the channels go to whatever is connected
  // to ExportRequested.
  emit ExportRequested(path, view_, channels_);
}

}  // namespace vorna3::ui
