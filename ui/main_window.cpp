#include "ui/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include "ui/archive_front.h"
#include "ui/history_chart.h"
#include "ui/line_list_model.h"
#include "ui/sample_keys.h"
#include "ui/status_line.h"

namespace vorna3::ui {

MainWindow::MainWindow(Session& session, QWidget* parent) : QMainWindow(parent), session_(session) {
  BuildLayout();
  SetUpLimits();
  Wire();
  SetUpLoading();
  RefreshValues();
  showMessage = [this](const QString& title, const QString& text) {
    QMessageBox::information(this, title, text);
  };
  ApplySettings(QCoreApplication::applicationDirPath().toStdString());
}

MainWindow::~MainWindow() {
  // The pass's capture is complete and closed, and what is left of it goes
  // into the archive.
  OnDisconnect();
}

void MainWindow::Wire() {
  connect(options_, &QButtonGroup::idClicked, this, &MainWindow::OnChannelSelected);
  connect(barCheck_, &QCheckBox::clicked, this, &MainWindow::OnChartStyleToggled);
  connect(snapshotButton_, &QPushButton::clicked, this, &MainWindow::OnSnapshot);
  connect(census_, &QPushButton::clicked, this, &MainWindow::OnCensus);
  connect(scroll_, &QScrollBar::valueChanged, this, &MainWindow::OnSampleMoved);
  // A click on the chart moves the scroll bar, which shows that sample.
  connect(chartView_, &HistoryChart::SampleClicked, scroll_, &QScrollBar::setValue);
  connect(chartView_, &HistoryChart::StatusMessage, this,
          [this](const QString& text) { SetStatus(text); });

  // The sample keys act on the scroll bar from the value panel and the chart.
  auto* keys = new SampleKeys(scroll_, this);
  keys->Watch(tabs_->widget(0));
  keys->Watch(chartView_);
}

void MainWindow::SetStatus(const QString& text, const QString& shorter) {
  status_->Show(text, shorter);
}

}  // namespace vorna3::ui
