// The main window's archive: the Archive menu ("Import Files…", "Show
// Archive…"), imports, the archive window, and live passes going into the
// archive as they arrive.
//
// Where the archive is comes from conf.ini (ARCHIVE_PATH, or
// archive.sqlite in the user's data folder); with ARCHIVE=NO the menu says
// that the archive is off and nothing is archived. Every part uses the
// archive in a thread of its own with an Archive of its own: imports, the
// archive window's reads, and live archiving, which follows the capture of
// the pass being received once a second (the archive layer's LiveArchiver). When the archive is
// busy or fails, the live status line says so; the frames are in the capture, and are archived from
// it when the archive takes them again.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "archive/capture_follower.h"
#include "session/limits.h"
#include "settings/settings.h"
#include "ui/archive_import.h"
#include "ui/archive_window.h"

class QAction;
class QMenu;
class QTimer;
class QWidget;

namespace vorna3::ui {

class ArchiveFront : public QObject {
  Q_OBJECT
 public:
  ArchiveFront(QWidget* window, const QLocale& locale);
  ~ArchiveFront() override;

  // Fills the Archive menu.
  void BuildMenu(QMenu* menu);
  // Where the archive is and whether it is used, from conf.ini.
  void Configure(const Settings& settings);
  bool Enabled() const { return enabled_; }
  const std::string& Location() const { return location_; }

  // "Import Files…": the file dialog (tests replace it: the paths and the
  // index of the filter chosen), then Import.
  using ImportChooser = std::function<std::optional<std::pair<std::vector<std::string>, int>>()>;
  void SetImportChooser(ImportChooser chooser) { chooseImport_ = std::move(chooser); }
  void OnImportFiles();
  void Import(std::vector<ImportItem> items);
  // The import in progress (made at the first import).
  ArchiveImport* Importer() const { return importer_; }

  // The limits the trend chart draws (the window's; they outlive it).
  void SetLimits(const LimitTable* limits);

  // "Show Archive…": the archive window, made when first shown.
  void OnShowArchive();
  ArchiveWindow* Window() const { return window_; }

  // Live reception has started: its passes' captures are archived once a
  // second. `capture` tells the capture being written (or the last one) and
  // whether it is still being written.
  using CaptureState = std::function<std::pair<std::string, bool>()>;
  void StartLive(const QString& label, CaptureState capture);
  // Live reception has ended: what is left of its captures is archived.
  void FinishLive();
  // What the live status line adds (the archive busy or failing); empty
  // while all is well.
  QString LiveText() const;
  // Frames archived by live reception so far, and whether a live archiving
  // step is under way (tests wait for them).
  uint64_t LiveFramesArchived() const { return liveState_.framesArchived; }
  bool LiveBusy() const { return liveSteps_ > 0; }

 signals:
  // A text for the main window's status line.
  void Status(const QString& text);
  // LiveText has changed.
  void LiveChanged();
  // The archive window opened a pass: the main window loads it.
  void PassReady(const QString& path, int channel, int sample);

 private:
  ArchiveOpener Opener() const;
  void UpdateMenu();
  void LiveTick();
  void OnLiveState(const LiveArchiver::State& state, bool finished);
  void Reset();

  QWidget* mainWindow_;
  QLocale locale_;
  bool enabled_ = true;
  std::string location_;
  int passGapMinutes_ = kDefaultPassGapMinutes;
  QAction* import_ = nullptr;
  QAction* show_ = nullptr;
  QAction* off_ = nullptr;
  ImportChooser chooseImport_;
  QString importFolder_;
  QPointer<ArchiveImport> importer_;
  QPointer<ArchiveWindow> window_;

  CaptureState liveCapture_;
  std::shared_ptr<LiveArchiver> liveArchiver_;
  QTimer* liveTimer_ = nullptr;
  int liveSteps_ = 0;  // posted and not yet back
  LiveArchiver::State liveState_;
  uint64_t archivedShown_ = 0;  // live frames the archive window has been refreshed for
  std::unique_ptr<WorkerThread> liveThread_;  // last: ends first
  const LimitTable* limits_ = nullptr;
};

}  // namespace vorna3::ui
