/*
 * Connects the main window to the archive: the Archive menu's actions, an importer and an archive
 * window made on first use, and live archiving driven by a one-second timer. Configure sets the
 * location, on/off state and pass gap, and a change in any of them drops the window and an idle
 * importer, so the next use opens the new archive. Live reception calls StartLive, then timer
 * ticks each post one LiveArchiver step to a worker thread, then FinishLive posts the final step.
 * Each step's result comes back on this object's thread through OnLiveState, which updates the
 * status text and refreshes the window.
 */
#include "ui/archive_front.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include "ui/archive_texts.h"
#include "ui/load_feedback.h"
#include "ui/object_names.h"

namespace vorna3::ui {

namespace {
constexpr int kLiveTickMs = 1000;  // the archive takes a live pass's frames once a second
}  // namespace

ArchiveFront::ArchiveFront(QWidget* window, const QLocale& locale)
    : QObject(window), mainWindow_(window), locale_(locale) {
  // The timer is made here rather than in StartLive, so FinishLive can stop it before any live
  // pass has started, as the destructor does.
  liveTimer_ = new QTimer(this);
  liveTimer_->setInterval(kLiveTickMs);
  connect(liveTimer_, &QTimer::timeout, this, &ArchiveFront::LiveTick);
}

ArchiveFront::~ArchiveFront() {
  FinishLive();
  delete window_.data();
  delete importer_.data();
  liveThread_.reset();  // the live captures' last frames are archived first
}

void ArchiveFront::BuildMenu(QMenu* menu) {
  import_ =
      menu->addAction(QStringLiteral("&Import Files\u2026"), this, &ArchiveFront::OnImportFiles);
  import_->setObjectName(QLatin1String(names::kMnuArchiveImport));
  show_ =
      menu->addAction(QStringLiteral("&Show Archive\u2026"), this, &ArchiveFront::OnShowArchive);
  show_->setObjectName(QLatin1String(names::kMnuArchiveShow));
  off_ = menu->addAction(QStringLiteral("The archive is off (ARCHIVE=NO in conf.ini)"));
  off_->setObjectName(QLatin1String(names::kMnuArchiveOff));
  off_->setEnabled(false);
  UpdateMenu();
}

void ArchiveFront::UpdateMenu() {
  // BuildMenu may run after Configure; until the actions exist there is nothing to update, and
  // BuildMenu calls this itself at its end.
  if (!import_) return;
  import_->setEnabled(enabled_);
  show_->setEnabled(enabled_);
  off_->setVisible(!enabled_);
  const QString where = PathText(location_);
  import_->setToolTip(where);
  show_->setToolTip(where);
}

void ArchiveFront::Configure(const Settings& settings) {
  const bool enabled = ArchiveEnabled(settings);
  const std::string location = ArchivePathOf(settings);
  const int gap = PassGapMinutesOf(settings);
  // The old values are compared before they are replaced. The first Configure with a non-empty
  // location also resets, which deletes nothing because nothing has been made yet.
  if (enabled != enabled_ || location != location_ || gap != passGapMinutes_) Reset();
  enabled_ = enabled;
  location_ = location;
  passGapMinutes_ = gap;
  UpdateMenu();
}

void ArchiveFront::Reset() {
  // Another archive (or none): the window and an import of the old one go.
  delete window_.data();
  // A busy import is left running, and it keeps the opener, and so the location, it was made with.
  if (importer_ && !importer_->Busy()) delete importer_.data();
}

ArchiveOpener ArchiveFront::Opener() const {
  ArchiveOptions options;
  options.passGap = std::chrono::minutes(passGapMinutes_);
  // Captured by value: an opener already given to the window or the importer keeps the location
  // and gap it was made with, whatever Configure does later.
  return [location = location_, options](ArchiveStatus& status) {
    // An archive file is made on first use, its folder with it.
    if (IsArchiveFile(location)) QDir().mkpath(QFileInfo(PathText(location)).absolutePath());
    return OpenArchive(location, options, status);
  };
}

// ---- Import ----

void ArchiveFront::OnImportFiles() {
  if (!enabled_) return;
  std::optional<std::pair<std::vector<std::string>, int>> chosen;
  if (chooseImport_) {
    chosen = chooseImport_();
  } else {
    QFileDialog dialog(mainWindow_, QStringLiteral("Import Files into the Archive"), importFolder_,
                       ImportFilters());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      std::vector<std::string> paths;
      for (const QString& path : dialog.selectedFiles()) paths.push_back(PathBytes(path));
      chosen.emplace(std::move(paths),
                     static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
      // The next dialog opens in the folder of the first chosen file.
      importFolder_ = QFileInfo(dialog.selectedFiles().first()).absolutePath();
    }
  }
  if (chosen) Import(ImportItems(chosen->first, chosen->second));
}

void ArchiveFront::Import(std::vector<ImportItem> items) {
  if (!enabled_ || items.empty()) return;
  if (!importer_) {
    // Made once and kept, so later imports queue behind those already waiting in the same
    // importer.
    importer_ = new ArchiveImport(Opener(), locale_, mainWindow_, this);
    connect(importer_, &ArchiveImport::FileDone, this,
            [this](const QString& text) { emit Status(text); });
    connect(importer_, &ArchiveImport::Finished, this, [this] {
      if (window_) window_->Refresh();
    });
  }
  importer_->Start(std::move(items));
}

// ---- The archive window ----

void ArchiveFront::SetLimits(const LimitTable* limits) {
  limits_ = limits;
  if (window_) window_->Chart()->SetLimits(limits);
}

void ArchiveFront::OnShowArchive() {
  if (!enabled_) return;
  if (!window_) {
    // The pass gap goes in as milliseconds and is widened before multiplying: 30 minutes gives 30
    // * 60 * 1000 = 1,800,000.
    window_ = new ArchiveWindow(Opener(), location_, locale_,
                                static_cast<UtcMillis>(passGapMinutes_) * 60 * 1000, mainWindow_);
    connect(window_, &ArchiveWindow::PassReady, this, &ArchiveFront::PassReady);
    window_->Chart()->SetLimits(limits_);
  } else {
    window_->Refresh();
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

// ---- Live passes ----

void ArchiveFront::StartLive(const QString& label, CaptureState capture) {
  // A previous live reception is ended first, so the old archiver's last step is posted before
  // liveArchiver_ is replaced.
  FinishLive();
  if (!enabled_) return;
  // The thread is made once and kept across live passes; only the destructor ends it.
  if (!liveThread_) liveThread_ = std::make_unique<WorkerThread>(QStringLiteral("archive live"));
  ArchiveOptions options;
  options.passGap = std::chrono::minutes(passGapMinutes_);
  liveArchiver_ = std::make_shared<LiveArchiver>(location_, options, label.toStdString());
  liveCapture_ = std::move(capture);
  liveState_ = {};
  archivedShown_ = 0;
  liveTimer_->start();
}

void ArchiveFront::LiveTick() {
  // A step still under way (the archive busy) is not queued behind.
  if (!liveArchiver_ || liveSteps_ > 0) return;
  // Plain variables, not a structured binding: lambdas capture those.
  const std::pair<std::string, bool> told = liveCapture_();
  const std::string capture = told.first;
  const bool open = told.second;
  // Counted before posting and taken back in OnLiveState, so while a step is out, later ticks
  // return early instead of piling up behind a slow archive.
  ++liveSteps_;
  // The job holds its own copy of the shared LiveArchiver, so FinishLive can drop liveArchiver_
  // while a tick is still running.
  liveThread_->Post([this, archiver = liveArchiver_, capture, open] {
    archiver->Tick(capture, open);
    const LiveArchiver::State state = archiver->Status();
    Deliver(this, [this, state] { OnLiveState(state, false); });
  });
}

void ArchiveFront::FinishLive() {
  liveTimer_->stop();
  if (!liveArchiver_) return;
  // The capture is asked for one last time, before liveCapture_ is cleared below, and is archived
  // as closed.
  const std::string capture = liveCapture_().first;
  ++liveSteps_;
  liveThread_->Post([this, archiver = std::move(liveArchiver_), capture] {
    archiver->Tick(capture, false);
    archiver->Finish();
    const LiveArchiver::State state = archiver->Status();
    Deliver(this, [this, state] { OnLiveState(state, true); });
  });
  liveArchiver_.reset();
  liveCapture_ = {};
}

void ArchiveFront::OnLiveState(const LiveArchiver::State& state, bool finished) {
  --liveSteps_;
  const QString before = LiveText();
  liveState_ = state;
  // The window is refreshed only when the archived frame count has changed, not on every tick.
  if (window_ && state.framesArchived != archivedShown_) window_->Refresh();
  archivedShown_ = state.framesArchived;
  // LiveChanged is emitted only when the text really changes, for example from empty to "archive
  // busy, 1 capture waiting".
  if (LiveText() != before) emit LiveChanged();
  // Only the final step reports captures left over; with three of them the message says "3
  // captures" instead of giving a path.
  if (finished && !state.waiting.empty()) {
    emit Status(QStringLiteral("%1 not archived (%2): Archive > Import Files\u2026 takes them "
                               "when the archive is free")
                    .arg(state.waiting.size() == 1
                             ? PathText(state.waiting.front())
                             : QStringLiteral("%1 captures").arg(state.waiting.size()),
                         QString::fromStdString(state.last.message)));
  }
}

QString ArchiveFront::LiveText() const {
  return LiveArchiveText(liveState_);
}

}  // namespace vorna3::ui
