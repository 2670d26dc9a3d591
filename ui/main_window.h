// Form1, the main window: wires the widgets to the session. The session
// holds every value, list and text; the widgets mirror it.
//
// Its parts live in files by job: main_window.cpp makes the window and
// connects the controls, main_window_layout.cpp builds and places them,
// main_window_load.cpp runs the load commands (dialogs, drops, Open Recent),
// main_window_display.cpp keeps the controls in step with the display model,
// main_window_commands.cpp holds the menu and button commands, and
// main_window_live.cpp live reception.
#pragma once

#include <QMainWindow>
#include <functional>

#include "archive/team_sender.h"
#include "forward/station_forwarding.h"
#include "live/live_source.h"
#include "session/session.h"
#include "settings/settings.h"
#include "ui/channel_panels.h"
#include "ui/open_files.h"

class QAction;
class QButtonGroup;
class QChart;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QTimer;

namespace vorna3::ui {

class ArchiveFront;
class GrowingLayout;
class HistoryChart;
class InfoDialog;
class LineListModel;
class LineListView;
class RecentMenu;
class StatusLine;
class WindowLimits;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(Session& session, QWidget* parent = nullptr);
  ~MainWindow() override;

  Session& session() { return session_; }
  const ChannelWidgets& Channel(int number) const { return telemetry_.channels[number]; }
  QChart* Chart() const { return chart_; }

  // The file dialogs of "Open Kissfile" and "Open Serverlog"; by default the
  // real file dialog.
  void SetFileChoosers(FileChooser kiss, FileChooser serverLog);
  // The folder those dialogs start in: the folder of the last file loaded,
  // or the capture folder once a live pass has started. Kept in the user's
  // settings for the next start; empty before the first load.
  void SetOpenFolder(const std::string& dir);
  QString OpenFolder() const { return openFolder_; }

  // Runs the load command of `load` as if its files had been chosen in the
  // dialog.
  void LoadFiles(const LoadRequest& load);
  // LoadFiles once the events waiting now have been handled (after the
  // window is shown, or after a drop has ended).
  void QueueLoad(const LoadRequest& load);

  // Reads conf.ini (the user's, or else the one in `programDir`): the
  // picture folder and whether "S" is shown. Without IMAGE_PATH pictures go
  // to the user's Pictures folder. The window does this for the program's
  // directory when it is made.
  void ApplySettings(const std::string& programDir);
  // Where window pictures go: a plain prefix of their paths.
  const std::string& ImageDir() const { return imageDir_; }

  // The dialogs of "Connect to KISS Server…" and "Connect to Serial TNC…";
  // by default the real dialogs.
  using TargetChooser = std::function<std::optional<LiveTarget>()>;
  void SetLiveDialogs(TargetChooser server, TargetChooser serial);
  // During live reception the frame log and hex dump keep this many of their
  // newest lines (the histories keep their samples as for any load).
  static constexpr size_t kLiveTailLines = 1000000;
  void SetLiveTail(size_t lines) { liveTail_ = lines; }
  // The live source while one is connected or connecting; nullptr else.
  LiveSource* Live() const { return live_.get(); }

  // The limits of the channels (limits.ini), their levels and crossings.
  WindowLimits& Limits() const { return *limits_; }
  // The archive: the Archive menu, imports, the archive window and live
  // archiving (main_window_archive.cpp).
  ArchiveFront* Archive() const { return archive_; }
  // Loads a pass the archive window wrote as a capture, as "Open Kissfile"
  // loads a file (the file dialogs' folder and Open Recent stay as they
  // are), then shows sample `sample` of `channel` (channel 0: as any load).
  void LoadArchivedPass(const QString& path, int channel, int sample);

  // Shows a message box (information icon); tests replace it.
  std::function<void(const QString& title, const QString& text)> showMessage;

  // Shows `text` in the status line, or `shorter` when `text` does not fit.
  void SetStatus(const QString& text, const QString& shorter = {});

 public slots:
  void OnOpenKissfile();                // "Open Kissfile"
  void OnOpenServerlog();               // "Open Serverlog"
  void OnChannelSelected(int channel);  // a channel's option button
  void OnSampleMoved(int value);        // the sample scroll bar
  void OnChartStyleToggled();           // "B": bars or line
  void OnSnapshot();                    // "S": the window picture
  void OnCensus();                      // the census button
  void OnWriteCsv();                    // "Write CSV File"
  void OnWriteTlm();                    // "Write TLM File"
  void OnInfo();                        // "Info"
  void OnConnectServer();               // "Connect to KISS Server…"
  void OnConnectSerial();               // "Connect to Serial TNC…"
  void OnDisconnect();                  // "Disconnect"
  void OnSettings();                    // "Settings…"

 protected:
  // Files dropped anywhere on the window are loaded (see DecideDrop).
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class LoadFeedback;

  // Connects the controls' signals to the commands (main_window.cpp).
  void Wire();

  // The controls at their places, named (main_window_layout.cpp).
  void BuildLayout();
  void BuildMenus();
  void BuildTabs(QWidget* client);
  void BuildChartFrame(QWidget* client);
  void BuildBottomBar(QWidget* client);
  void BuildHiddenControls(QWidget* client);
  void MakeResizable(QWidget* client);

  // Loading (main_window_load.cpp).
  // The file dialogs, the folder they start in, and drops on the window.
  void SetUpLoading();
  FileChooser DialogChooser(const QString& title, const QString& filter);
  // `remember`: the folder of the files read becomes the dialogs' folder,
  // and the load goes to Open Recent.
  void RunLoad(LoadKind kind, const FileChooser& chooser, bool remember = true);
  // The caption, and after a load that read files also their names.
  void ShowLoadedFiles(LoadKind kind, const LoadReport& report);
  // An entry of File > Open Recent; one whose files are gone is removed.
  void OpenRecent(const LoadRequest& load);
  // The caption, then what is loaded (a file label, a capture, a server).
  void ShowTitle(const QString& loaded);

  // The controls kept in step with the session (main_window_display.cpp).
  // Mirrors the display model: scroll bar, counter, value fields, reception
  // time and text message.
  void RefreshValues();
  // Shows the selection of `channel`: caption, highlight, option, values,
  // and the chart.
  void ShowSelection(int channel);
  void DrawChannelChart(int channel);
  // The frame log, hex dump and frame-type list brought up to the decoder's
  // frames; SyncLists also shows the file list afresh.
  void SyncFrameLists();
  void SyncLists();
  // SyncFrameLists for frames that keep coming: the frame log and the hex
  // dump scroll to their new last line when their last line was in view.
  void FollowFrameLists();

  // Limits (main_window_limits.cpp): the user's limits.ini read, the
  // "Limits" tab, and the values and chart shown again when limits change.
  void SetUpLimits();
  // The archive (main_window_archive.cpp).
  void BuildArchiveMenu();
  // The live status line's text with the archive's trouble, if any.
  QString WithArchiveText(const QString& liveText) const;

  // Live reception (main_window_live.cpp).
  void StartLive(const LiveTarget& target);
  void ShowLive();
  void ShowLiveStatus();
  void StartForwarding(LiveReception& reception);
  // Sends the station's archive to ARCHIVE_URL, once a second, while the
  // window is open (made anew when the settings change).
  void StartTeamSending();

  Session& session_;
  TelemetryPage telemetry_;
  QButtonGroup* options_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QGroupBox* chartFrame_ = nullptr;
  HistoryChart* chartView_ = nullptr;
  QChart* chart_ = nullptr;
  QCheckBox* barCheck_ = nullptr;
  QPushButton* snapshotButton_ = nullptr;
  RecentMenu* recent_ = nullptr;
  GrowingLayout* growing_ = nullptr;
  StatusLine* status_ = nullptr;
  QLineEdit* counter_ = nullptr;
  QScrollBar* scroll_ = nullptr;
  QPushButton* census_ = nullptr;
  LineListModel* frameLog_ = nullptr;  // List2
  LineListModel* hexDump_ = nullptr;   // Text3
  LineListModel* typeList_ = nullptr;  // List1
  LineListModel* fileList_ = nullptr;  // List3
  LineListView* frameLogView_ = nullptr;
  LineListView* hexDumpView_ = nullptr;
  InfoDialog* info_ = nullptr;
  FileChooser kissChooser_;
  FileChooser serverLogChooser_;
  QString openFolder_;  // where the file dialogs start
  std::string imageDir_;
  bool picturesFolder_ = false;  // pictures go to the user's Pictures folder, made when needed
  Settings settings_;
  std::string programDir_;  // where conf.ini is looked for after the user's folder
  std::unique_ptr<LiveSource> live_;
  std::unique_ptr<StationForwarding> forwarding_;  // live frames to the collectors
  std::unique_ptr<TeamSender> teamSender_;         // the archive to the team archive
  QTimer* teamTimer_ = nullptr;
  QString forwardProblem_;         // why nothing is forwarded although collectors are named
  QTimer* liveRefresh_ = nullptr;  // a few redraws a second while frames arrive
  size_t liveTail_ = kLiveTailLines;
  QAction* disconnect_ = nullptr;
  TargetChooser askServer_;
  TargetChooser askSerial_;
  bool anySelection_ = false;
  WindowLimits* limits_ = nullptr;
  ArchiveFront* archive_ = nullptr;
};

}  // namespace vorna3::ui
