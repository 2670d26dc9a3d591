// The window's load commands: "Open Kissfile" and "Open Serverlog" with
// their file dialogs and the folder those start in, files from the command
// line, drops on the window and File > Open Recent. All of them run RunLoad.
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QSettings>

#include "ui/load_feedback.h"
#include "ui/main_window.h"
#include "ui/recent_files.h"

namespace vorna3::ui {

namespace {
const QString kCaption = QStringLiteral("VORNA-3 Telemetry Decoder (TERVO) ");
}

// Status line, pending events, busy pointer and redraw around every file.
class MainWindow::LoadFeedback : public LoadObserver {
 public:
  explicit LoadFeedback(MainWindow& w) : w_(w) {}
  void BeforeFile(const std::string& path) override {
    w_.SetStatus(PathText(path));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    busy_.Show();
  }
  void AfterFile(const std::string&) override {
    busy_.Hide();
    w_.SyncLists();
    w_.ShowSelection(w_.session_.SelectedChannel());
  }

 private:
  MainWindow& w_;
  BusyPointer busy_;
};

void MainWindow::SetUpLoading() {
  kissChooser_ =
      DialogChooser(QStringLiteral("Open Kissfile"),
                    QStringLiteral("Log Files (*.kss);;Text Files (*.txt);;All Files (*)"));
  serverLogChooser_ =
      DialogChooser(QStringLiteral("Open Serverlog"),
                    QStringLiteral("Log Files (*.log);;Text Files (*.txt);;All Files (*)"));
  QSettings settings;
  openFolder_ = ReadOpenFolder(settings);

  // Files dropped anywhere reach the window: no control takes drops of its
  // own (a read-only field would refuse them).
  for (QWidget* w : findChildren<QWidget*>()) w->setAcceptDrops(false);
  setAcceptDrops(true);
}

void MainWindow::SetFileChoosers(FileChooser kiss, FileChooser serverLog) {
  kissChooser_ = std::move(kiss);
  serverLogChooser_ = std::move(serverLog);
}

void MainWindow::SetOpenFolder(const std::string& dir) {
  openFolder_ = PathText(dir);
  QSettings settings;
  WriteOpenFolder(settings, openFolder_);
}

FileChooser MainWindow::DialogChooser(const QString& title, const QString& filter) {
  return [this, title, filter]() -> std::optional<std::vector<std::string>> {
    const QStringList chosen = QFileDialog::getOpenFileNames(this, title, openFolder_, filter);
    if (chosen.isEmpty()) return std::nullopt;
    std::vector<std::string> paths;
    for (const QString& path : chosen) paths.push_back(PathBytes(path));
    return paths;
  };
}

void MainWindow::RunLoad(LoadKind kind, const FileChooser& chooser, bool remember) {
  OnDisconnect();  // a file load ends a live reception
  LoadFeedback feedback(*this);
  // "Open Kissfile" has emptied the value fields before its dialog opens.
  const FileChooser choose = [this, &chooser] {
    RefreshValues();
    return chooser();
  };
  const LoadReport report = kind == LoadKind::Kissfile ? OpenKissfile(session_, choose, &feedback)
                                                       : OpenServerlog(session_, choose, &feedback);
  SyncLists();
  RefreshValues();
  const QString problems = LoadStatusText(report);
  if (!problems.isEmpty()) SetStatus(problems);
  ShowLoadedFiles(kind, report);
  if (report.filesRead == 0 || !remember) return;

  // The next dialog starts where the last file read lies.
  const std::string& last = session_.fileList[report.filesRead - 1];
  SetOpenFolder(PathBytes(QFileInfo(PathText(last)).absolutePath()));

  // Only a load that read all its files is worth repeating.
  if (report.filesRead != session_.fileList.size()) return;
  LoadRequest load{kind, {}};
  for (const std::string& path : session_.fileList) load.files << PathText(path);
  recent_->Add(load);
}

void MainWindow::ShowLoadedFiles(LoadKind kind, const LoadReport& report) {
  if (report.filesRead == 0) {
    // "Open Kissfile" has emptied the histories; "Open Serverlog" has left
    // them as they were.
    if (kind == LoadKind::Kissfile) ShowTitle({});
    return;
  }
  QStringList read;
  for (size_t i = 0; i < report.filesRead; ++i) read << PathText(session_.fileList[i]);
  ShowTitle(FilesLabel(read));
}

void MainWindow::ShowTitle(const QString& loaded) {
  // The caption ends with a space.
  setWindowTitle(loaded.isEmpty() ? kCaption : kCaption + QStringLiteral("\u2014 ") + loaded);
}

void MainWindow::LoadFiles(const LoadRequest& load) {
  std::vector<std::string> paths;
  for (const QString& file : load.files) paths.push_back(PathBytes(file));
  RunLoad(load.kind, [&paths] { return std::optional(paths); });
}

void MainWindow::QueueLoad(const LoadRequest& load) {
  QMetaObject::invokeMethod(
      this, [this, load] { LoadFiles(load); }, Qt::QueuedConnection);
}

void MainWindow::OpenRecent(const LoadRequest& load) {
  const QString missing = MissingFile(load);
  if (missing.isEmpty()) {
    LoadFiles(load);
    return;
  }
  recent_->Remove(load);
  SetStatus(
      QStringLiteral("not loaded: %1 no longer exists; removed from Open Recent").arg(missing));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsDrop(event->mimeData()->urls())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const DropDecision drop = DecideDrop(event->mimeData()->urls());
  if (!drop.refusal.isEmpty()) {
    SetStatus(drop.refusal);
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The program that dragged the files waits until the drop has ended.
  QueueLoad(drop.load);
}

void MainWindow::OnOpenKissfile() {
  RunLoad(LoadKind::Kissfile, kissChooser_);
}

void MainWindow::OnOpenServerlog() {
  RunLoad(LoadKind::Serverlog, serverLogChooser_);
}

}  // namespace vorna3::ui
