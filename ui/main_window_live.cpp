// The window's part of live reception: the connect and disconnect commands,
// and the display following the frames as they arrive.
#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <limits>

#include "ui/archive_front.h"
#include "ui/line_list_model.h"
#include "ui/live_dialogs.h"
#include "ui/load_feedback.h"
#include "ui/main_window.h"
#include "ui/status_line.h"
#include "ui/window_limits.h"

namespace vorna3::ui {

namespace {
constexpr int kRedrawMs = 200;  // at most five redraws a second, however fast frames come
}  // namespace

void MainWindow::SetLiveDialogs(TargetChooser server, TargetChooser serial) {
  askServer_ = std::move(server);
  askSerial_ = std::move(serial);
}

void MainWindow::OnConnectServer() {
  const auto target = askServer_ ? askServer_() : AskKissServer(this);
  if (target) StartLive(*target);
}

void MainWindow::OnConnectSerial() {
  const auto target = askSerial_ ? askSerial_() : AskSerialTnc(this);
  if (target) StartLive(*target);
}

void MainWindow::StartLive(const LiveTarget& target) {
  OnDisconnect();
  if (!liveRefresh_) {
    liveRefresh_ = new QTimer(this);
    liveRefresh_->setSingleShot(true);
    liveRefresh_->setInterval(kRedrawMs);
    connect(liveRefresh_, &QTimer::timeout, this, &MainWindow::ShowLive);
  }
  // A live load: the histories and value fields are emptied as by "Open
  // Kissfile".
  live_ = std::make_unique<LiveSource>(
      session_, LiveOptions{CaptureDirOf(settings_),
                            std::chrono::minutes(PassGapMinutesOf(settings_)), kMaxLiveFrame});
  LiveSource* source = live_.get();
  connect(source, &LiveSource::FramesDecoded, this, [this] {
    if (!liveRefresh_->isActive()) liveRefresh_->start();
  });
  StartForwarding(source->Reception());
  connect(source, &LiveSource::PassStarted, this, [this, target] {
    // A new pass is a new load: show it with its selection, as after a file,
    // and its capture in the title. The file dialogs start in the capture
    // folder from now on.
    FollowFrameLists();
    ShowSelection(session_.SelectedChannel());
    SetOpenFolder(CaptureDirOf(settings_));
    const std::string& capture = live_->Reception().CapturePath();
    ShowTitle(capture.empty() ? target.Describe() : QFileInfo(PathText(capture)).fileName());
  });
  // Crossings of limits are followed frame by frame; a pass starts nominal.
  connect(source, &LiveSource::PassStarted, limits_, &WindowLimits::NewPass);
  limits_->FollowFrom(session_.decoder.FrameTotal());
  const auto status = [this] { ShowLive(); };
  connect(source, &LiveSource::Connected, this, status);
  connect(source, &LiveSource::Lost, this, status);
  connect(source, &LiveSource::Failed, this, [this](const QString& text) {
    // Nothing was received: the title no longer names the server.
    disconnect_->setEnabled(false);
    ShowTitle({});
    SetStatus(text);
  });
  connect(source, &LiveSource::Ended, this, [this] {
    disconnect_->setEnabled(false);
    ShowLive();
  });
  // Its passes go into the archive as they arrive.
  archive_->StartLive(target.Describe(), [this] {
    return live_ ? std::pair(live_->Reception().CapturePath(), live_->Reception().InPass())
                 : std::pair(std::string(), false);
  });
  RefreshValues();
  SyncFrameLists();
  ShowTitle(target.Describe());
  disconnect_->setEnabled(true);
  SetStatus(QStringLiteral("connecting to %1…").arg(target.Describe()));
  source->Connect(target, LiveSource::Reconnect::AfterLoss);
}

void MainWindow::OnDisconnect() {
  if (!live_) return;
  live_->Disconnect();  // the pass's capture is complete and closed
  archive_->FinishLive();
  liveRefresh_->stop();
  ShowLive();
  live_.reset();
  disconnect_->setEnabled(false);
}

void MainWindow::ShowLive() {
  if (!live_) return;
  limits_->Follow();  // before the oldest frames are let go of
  DisplayModel& display = session_.display;
  // The display follows the newest sample while the scroll bar stands at its
  // end; moved back, it stays on the chosen sample and only the range grows.
  const bool follow = display.SampleIndex() >= display.ScrollMax();
  const int samplesBefore = display.ScrollMax();
  // A long run keeps the newest lines of the frame log and hex dump only;
  // the oldest go in steps of an eighth, not one by one.
  Decoder& d = session_.decoder;
  if (d.FrameTotal() - d.FirstFrame() > liveTail_ + liveTail_ / 8)
    d.ForgetBefore(d.FrameTotal() - liveTail_);
  FollowFrameLists();
  if (follow)
    session_.SetSampleIndex(std::numeric_limits<int>::max());
  else
    session_.RefreshDisplay();
  RefreshValues();
  if (display.ScrollMax() != samplesBefore) DrawChannelChart(session_.SelectedChannel());
  ShowLiveStatus();
}

void MainWindow::StartForwarding(LiveReception& reception) {
  // Made once and kept while the window is open, so that frames that still
  // wait go on to the collectors after a pass; new settings make it anew.
  if (!forwarding_ && forwardProblem_.isEmpty()) {
    if (std::optional<ForwardConfig> config = ForwardConfigOf(settings_, forwardProblem_)) {
      if (ArchiveEnabled(settings_)) config->archivePath = ArchivePathOf(settings_);
      std::string why;
      forwarding_ = StationForwarding::Make(*config, why);
      if (!forwarding_)
        forwardProblem_ = QStringLiteral("not forwarding: ") + QString::fromStdString(why);
    }
    if (forwarding_)
      connect(forwarding_.get(), &StationForwarding::Changed, this, [this] {
        if (live_ && !liveRefresh_->isActive()) liveRefresh_->start();
      });
  }
  if (!forwarding_) return;
  reception.SetFrameListener(
      [this](const LiveReception::Frame& f) { forwarding_->Take(f.frame, f.receivedMs); });
  connect(live_.get(), &LiveSource::FramesDecoded, forwarding_.get(), &StationForwarding::Flush);
}

void MainWindow::StartTeamSending() {
  teamSender_.reset();
  if (!settings_.archiveUrl || !ArchiveEnabled(settings_)) return;
  TeamSender::Options o;
  o.local = ArchivePathOf(settings_);
  o.team = *settings_.archiveUrl;
  o.station = settings_.station.value_or(DefaultStationName());
  o.archive.passGap = std::chrono::minutes(PassGapMinutesOf(settings_));
  teamSender_ = std::make_unique<TeamSender>(std::move(o));
  if (!teamTimer_) {
    teamTimer_ = new QTimer(this);
    teamTimer_->setInterval(1000);
    connect(teamTimer_, &QTimer::timeout, this, [this] {
      if (teamSender_) teamSender_->Tick();
    });
  }
  teamTimer_->start();
}

void MainWindow::ShowLiveStatus() {
  // In a short status line the compact words keep the capture's name whole;
  // the tooltip has every word and the capture's whole path.
  const LiveStatus status = live_->Status();
  QString forwarding = forwarding_ ? forwarding_->StatusText() : forwardProblem_;
  if (!forwarding.isEmpty()) forwarding.prepend(QStringLiteral(" — "));
  if (teamSender_)
    forwarding += QStringLiteral(" — ") + QString::fromStdString(teamSender_->StatusText());
  QString text = WithArchiveText(LiveStatusText(status)) + forwarding;
  QString compact = WithArchiveText(LiveStatusText(status, LiveWording::Compact)) + forwarding;
  // A crossing of a limit leads for a while.
  if (const QString crossing = limits_->RecentCrossing(); !crossing.isEmpty()) {
    text = crossing + QStringLiteral(" \u2014 ") + text;
    compact = limits_->RecentCrossing(false) + QStringLiteral(" \u2014 ") + compact;
  }
  SetStatus(text, compact);
  const std::string& capture = live_->Reception().CapturePath();
  status_->setToolTip(capture.empty() ? text : text + u'\n' + PathText(capture));
}

}  // namespace vorna3::ui
