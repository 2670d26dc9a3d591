// The controls kept in step with the session: the value fields, counter,
// scroll bar and reception time from the display model, the selected
// channel's highlight and chart, and the line lists grown to the decoder's
// frames.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

#include "session/texts.h"
#include "ui/history_chart.h"
#include "ui/line_list_model.h"
#include "ui/main_window.h"
#include "ui/window_limits.h"

namespace vorna3::ui {

void MainWindow::OnChannelSelected(int channel) {
  session_.SelectChannel(channel);
  ShowSelection(channel);
}

void MainWindow::ShowSelection(int channel) {
  const ChannelDef* def = FindChannel(channel);
  if (!def) return;
  chartFrame_->setTitle(Latin1(ChannelCaption(*def)));

  for (const ChannelDef& c : kChannelTable) {
    const ChannelWidgets& w = telemetry_.channels[c.number];
    if (c.number == channel) continue;
    TelemetryPage::SetFieldColour(w.value, kOtherField);
  }
  const ChannelWidgets& selected = telemetry_.channels[channel];
  TelemetryPage::SetFieldColour(selected.value, kSelectedField);
  selected.option->setChecked(true);  // the window-wide group unchecks the others
  anySelection_ = true;

  RefreshValues();
  DrawChannelChart(channel);
}

void MainWindow::RefreshValues() {
  const DisplayModel& display = session_.display;
  {
    const QSignalBlocker block(scroll_);
    scroll_->setRange(1, std::max(1, display.ScrollMax()));
    scroll_->setValue(display.SampleIndex());
    scroll_->setEnabled(display.ScrollMax() > 0);
  }
  if (anySelection_) counter_->setText(display.CounterText());
  for (const ChannelDef& c : kChannelTable) {
    telemetry_.channels[c.number].value->setText(display.ValueText(c.number));
    // Out of limits, a field shows its level instead of its highlight.
    const QColor base = !anySelection_                           ? kUnselectedField
                        : c.number == session_.SelectedChannel() ? kSelectedField
                                                                 : kOtherField;
    limits_->ShowLevel(c.number, base);
  }
  telemetry_.rxTime->setText(display.RxText());
  telemetry_.message->setText(Latin1(session_.decoder.TextMessage()));
  chartView_->SetMarker(display.ScrollMax() > 0 ? display.SampleIndex() : 0);
}

void MainWindow::OnSampleMoved(int value) {
  session_.SetSampleIndex(value);
  RefreshValues();
}

void MainWindow::DrawChannelChart(int channel) {
  chartView_->Draw(session_.decoder.Store(), channel, barCheck_->isChecked());
}

void MainWindow::OnChartStyleToggled() {
  // The same history in the other style: a zoom stays.
  chartView_->Draw(session_.decoder.Store(), session_.SelectedChannel(), barCheck_->isChecked(),
                   true);
}

void MainWindow::SyncFrameLists() {
  frameLog_->Sync();
  hexDump_->Sync();
  typeList_->Sync();
}

void MainWindow::SyncLists() {
  SyncFrameLists();
  fileList_->Reload();
}

void MainWindow::FollowFrameLists() {
  // Whether a list follows is decided before it grows: a user who scrolled
  // away from the end keeps the lines in view.
  const bool logAtEnd = frameLogView_->AtEnd();
  const bool hexAtEnd = hexDumpView_->AtEnd();
  SyncFrameLists();
  if (logAtEnd) frameLogView_->ScrollToEnd();
  if (hexAtEnd) hexDumpView_->ScrollToEnd();
}

}  // namespace vorna3::ui
