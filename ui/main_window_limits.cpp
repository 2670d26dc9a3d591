// The window's part of limits: the user's limits.ini read at start, the
// "Limits" tab, the chart drawing the limits, and the values and chart shown
// again when the limits change.
#include <QCheckBox>

#include "output/limits_file.h"
#include "ui/archive_front.h"
#include "ui/history_chart.h"
#include "ui/main_window.h"
#include "ui/window_limits.h"

namespace vorna3::ui {

void MainWindow::SetUpLimits() {
  limits_ = new WindowLimits(*this, session_, telemetry_);
  limits_->AddTab(tabs_);
  chartView_->SetLimits(&limits_->Table());
  archive_->SetLimits(&limits_->Table());
  connect(limits_, &WindowLimits::LimitsChanged, this, [this] {
    RefreshValues();
    archive_->SetLimits(&limits_->Table());  // drawn again
    // The same history with the new limits: a zoom stays.
    if (anySelection_)
      chartView_->Draw(session_.decoder.Store(), session_.SelectedChannel(), barCheck_->isChecked(),
                       true);
  });
  limits_->Load(UserLimitsPath());
}

}  // namespace vorna3::ui
