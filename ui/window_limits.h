// The window's part of limits: limits.ini read at start (bad lines said),
// the level of the shown sample on each value field, "Set Limits…" and
// "Clear Limits" in the value fields' context menus (saved to limits.ini at
// once), and during live reception the crossings: said on the status line,
// listed on the "Limits" tab, and a desktop notification for red while the
// window is not active.
//
// The limits and the crossings are the core's (LimitTable, LimitLog); this
// shows them and changes them on the user's word.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "session/limit_log.h"
#include "session/limits.h"
#include "session/session.h"

class QLabel;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;

namespace vorna3::ui {

class LineListModel;
class LineListView;
class MainWindow;
struct TelemetryPage;

class WindowLimits : public QObject {
  Q_OBJECT
 public:
  // How long the status line leads with the newest crossing.
  static constexpr int kCrossingShownMs = 10000;

  WindowLimits(MainWindow& window, const Session& session, const TelemetryPage& page);
  ~WindowLimits() override;

  // Reads the limits file at `path` (the user's limits.ini at start). Lines
  // left out, or a file that cannot be read, are said on the status line
  // and, in full, on the "Limits" tab.
  void Load(const std::string& path);
  const LimitTable& Table() const { return table_; }
  const std::string& Path() const { return path_; }
  const LimitLog& Log() const { return log_; }

  // The "Limits" tab, last on `tabs`. It is shown once there is a limits
  // file or a crossing: without limits.ini the window looks as ever.
  void AddTab(QTabWidget* tabs);

  // Gives `channel`'s value field the look of its level for the sample on
  // display, or `base` with the usual text colour when the value is nominal
  // or the channel has no limits or no such sample.
  void ShowLevel(int channel, const QColor& base);

  // A value field's context menu: the line edit's own commands, then "Set
  // Limits…" and "Clear Limits" (enabled when the channel has limits).
  QMenu* FieldMenu(int channel);
  // "Set Limits…": the dialog, not modal to the application.
  void OpenLimitsDialog(int channel);
  // Sets (empty limits: clears) `channel`'s limits: saves them to the limits
  // file and shows them. False when the file could not be written: then a
  // message says why, and the file and the limits in use stay as they were.
  bool SetLimits(int channel, const ChannelLimits& limits);

  // Live reception. Frames before `frame` are not followed.
  void FollowFrom(size_t frame);
  // A new pass began: the frames of the pass before are followed, then
  // every channel starts nominal.
  void NewPass();
  // Follows the frames that came; call before the window lets go of them.
  void Follow();
  // The newest crossing while it is recent, for the status line (with its
  // time, or without for a short status line); empty otherwise.
  QString RecentCrossing(bool withTime = true) const;

  // Shows a desktop notification; by default a tray message where there is
  // a tray, else the window asks for attention. Tests replace it.
  std::function<void(const QString& text)> notify;

 signals:
  // The limits in use changed: the values and the chart are shown again.
  void LimitsChanged();

 private:
  void ShowSource();
  void Added(size_t before);
  void Notify(const QString& text);
  QString ProblemsText(bool oneLine) const;

  MainWindow& window_;
  const Session& session_;
  const TelemetryPage& page_;
  LimitTable table_;
  LimitLog log_{table_};
  std::string path_;
  bool fileExists_ = false;
  std::string readError_;
  std::vector<LimitProblem> problems_;
  QTabWidget* tabs_ = nullptr;
  QWidget* tab_ = nullptr;
  QLabel* source_ = nullptr;
  LineListModel* list_ = nullptr;
  LineListView* listView_ = nullptr;
  QElapsedTimer crossingClock_;
  LimitEvent latest_;
  QSystemTrayIcon* tray_ = nullptr;
  QTimer* trayShown_ = nullptr;  // the tray icon goes when its message has gone
};

}  // namespace vorna3::ui
