// The menu and button commands besides loading: the census, "Write TLM File",
// "Write CSV File", "S", "Info", and the settings read from conf.ini.
#include <QCheckBox>
#include <QPushButton>

#include "output/csv_writer.h"
#include "output/tlm_writer.h"
#include "session/texts.h"
#include "ui/archive_front.h"
#include "ui/history_chart.h"
#include "ui/info_dialog.h"
#include "ui/line_list_model.h"
#include "ui/load_feedback.h"
#include "ui/main_window.h"
#include "ui/settings_dialog.h"
#include "ui/window_picture.h"

namespace vorna3::ui {

void MainWindow::OnCensus() {
  Census(session_);
  typeList_->Sync();
}

void MainWindow::OnWriteCsv() {
  const Session& s = session_;
  SetStatus(QString::fromStdString(
      WriteCSVFile(s.InputPath(), s.decoder, s.decoder.CurrentLoad(), s.display.Locale()).status));
}

void MainWindow::OnWriteTlm() {
  const Session& s = session_;
  SetStatus(QString::fromStdString(
      WriteTLMFile(s.InputPath(), s.display, s.decoder.TextMessage()).status));
}

void MainWindow::OnSnapshot() {
  // The picture shows neither "S" nor "B" nor the chart's hover text.
  chartView_->ClearHover();
  const PictureOutcome taken =
      TakeWindowPicture(centralWidget(), {barCheck_, snapshotButton_},
                        {imageDir_, session_.InputPath(), picturesFolder_});
  SetStatus(QString::fromStdString(taken.status));
  if (taken.converterNotFound)
    showMessage(Latin1(kConverterNotFoundTitle), Latin1(kConverterNotFound));
}

void MainWindow::OnInfo() {
  if (!info_) info_ = new InfoDialog(this);
  info_->show();
  info_->raise();
}

void MainWindow::ApplySettings(const std::string& programDir) {
  programDir_ = programDir;
  settings_ = FindSettings(SettingsDirs(programDir));
  imageDir_ = ImageDirOf(settings_, DefaultPictureDir(programDir));
  picturesFolder_ = !settings_.imageDir;
  snapshotButton_->setVisible(ShowsScreenshotButton(settings_));
  StartTeamSending();
  archive_->Configure(settings_);
}

void MainWindow::OnSettings() {
  // The user's conf.ini is written; it starts from the file in use, so that
  // nothing set in the program's own conf.ini is lost.
  const std::string path = UserConfigDir() + "/" + std::string(kSettingsFileName);
  std::string error;
  if (EditSettings(this, FindSettingsText(SettingsDirs(programDir_)), path, error)) {
    ApplySettings(programDir_);
    // Forwarding is made anew with the new station at the next connection.
    if (!live_) {
      forwarding_.reset();
      forwardProblem_.clear();
    }
    SetStatus(PathText(path) + QStringLiteral(" saved"));
  } else if (!error.empty()) {
    SetStatus(QString::fromStdString(error));
  }
}

}  // namespace vorna3::ui
