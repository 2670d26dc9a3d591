// The window's part of the archive: the Archive menu, a pass opened from the
// archive window, and the archive's trouble on the live status line.
#include <QMenuBar>

#include "ui/archive_front.h"
#include "ui/load_feedback.h"
#include "ui/main_window.h"
#include "ui/object_names.h"

namespace vorna3::ui {

void MainWindow::BuildArchiveMenu() {
  QMenu* menu = menuBar()->addMenu(QStringLiteral("&Archive"));
  menu->setObjectName(QLatin1String(names::kMnuArchive));
  archive_ = new ArchiveFront(this, session_.display.Locale());
  archive_->BuildMenu(menu);
  connect(archive_, &ArchiveFront::Status, this, [this](const QString& text) { SetStatus(text); });
  connect(archive_, &ArchiveFront::LiveChanged, this, [this] {
    if (live_) ShowLiveStatus();
  });
  connect(archive_, &ArchiveFront::PassReady, this, &MainWindow::LoadArchivedPass);
}

void MainWindow::LoadArchivedPass(const QString& path, int channel, int sample) {
  const std::vector<std::string> paths{PathBytes(path)};
  RunLoad(
      LoadKind::Kissfile, [&paths] { return std::optional(paths); }, false);
  if (channel == 0 || session_.fileList.empty()) return;
  session_.SelectChannel(channel);
  ShowSelection(channel);
  session_.SetSampleIndex(sample);
  RefreshValues();
}

QString MainWindow::WithArchiveText(const QString& liveText) const {
  const QString archive = archive_->LiveText();
  return archive.isEmpty() ? liveText : liveText + QStringLiteral("; ") + archive;
}

}  // namespace vorna3::ui
