// Form1, the main window: wires the widgets to the session. The session
// holds every value, list and text; the widgets mirror it.
#pragma once

#include <QMainWindow>
#include <functional>

#include "output/settings.h"
#include "session/session.h"
#include "ui/channel_panels.h"

class QAction;
class QButtonGroup;
class QChart;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;

namespace vorna3::ui {

class HistoryChart;
class InfoDialog;
class LineListModel;
class LineListView;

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

  // Reads conf.ini of `programDir`: the picture folder and whether "S" is
  // shown. The window does this for the program's directory when it is made.
  void ApplySettings(const std::string& programDir);
  // Where window pictures go: a plain prefix of their paths.
  const std::string& ImageDir() const { return imageDir_; }

  // Shows a message box (information icon); tests replace it.
  std::function<void(const QString& title, const QString& text)> showMessage;

  // Shows `text` in the status line.
  void SetStatus(const QString& text);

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

 private:
  class LoadFeedback;
  using LoadCommand = LoadReport (*)(Session&, const FileChooser&, LoadObserver*);

  void BuildMenus();
  void BuildTabs(QWidget* client);
  void BuildChartFrame(QWidget* client);
  void BuildBottomBar(QWidget* client);
  void BuildHiddenControls(QWidget* client);
  FileChooser DialogChooser(const QString& title, const QString& filter);
  void RunLoad(LoadCommand command, const FileChooser& chooser);

  // Mirrors the display model: scroll bar, counter, value fields, reception
  // time and text message.
  void RefreshValues();
  // Shows the selection of `channel`: caption, highlight, option, values,
  // and the chart.
  void ShowSelection(int channel);
  void DrawChannelChart(int channel);
  void SyncLists();

  Session& session_;
  TelemetryPage telemetry_;
  QButtonGroup* options_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QGroupBox* chartFrame_ = nullptr;
  HistoryChart* chartView_ = nullptr;
  QChart* chart_ = nullptr;
  QCheckBox* barCheck_ = nullptr;
  QPushButton* snapshotButton_ = nullptr;
  QLineEdit* status_ = nullptr;
  QLineEdit* counter_ = nullptr;
  QScrollBar* scroll_ = nullptr;
  LineListModel* frameLog_ = nullptr;  // List2
  LineListModel* hexDump_ = nullptr;   // Text3
  LineListModel* typeList_ = nullptr;  // List1
  LineListModel* fileList_ = nullptr;  // List3
  InfoDialog* info_ = nullptr;
  FileChooser kissChooser_;
  FileChooser serverLogChooser_;
  QString lastDir_;
  std::string imageDir_;
  bool anySelection_ = false;
};

}  // namespace vorna3::ui
