// vorna3-decode following a live KISS stream: lines as frames arrive, the
// passes into the archive from their captures, frames to the collectors, and
// the outputs of the last pass at the end.
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "archive/capture_follower.h"
#include "archive/pg_db.h"
#include "archive/team_sender.h"
#include "cli/decode_print.h"
#include "forward/station_forwarding.h"
#include "live/live_source.h"
#include "settings/settings.h"

namespace vorna3::cli {

namespace {

// SIGINT and SIGTERM end a live run cleanly: the handler only writes a byte
// that the event loop reads.
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t stopSignal = 0;
void OnSignal(int) {
  stopSignal = 1;
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// How long the end of a live run waits for frames still to be forwarded, or
// sent to the team archive.
constexpr int kForwardGraceMs = 10000;

}  // namespace

int FollowLive(const DecodeOptions& opt) {
  LiveTarget target;
  QString error;
  const QString targetText = QString::fromLocal8Bit(opt.liveTarget);
  if (opt.live == DecodeOptions::Live::Server && !ParseServerTarget(targetText, target, error)) {
    std::fprintf(stderr, "vorna3-decode: %s\nTry 'vorna3-decode --help'.\n", qPrintable(error));
    return 2;
  }
  if (opt.live == DecodeOptions::Live::Serial && !ParseSerialTarget(targetText, target, error)) {
    std::fprintf(stderr, "vorna3-decode: %s\nTry 'vorna3-decode --help'.\n", qPrintable(error));
    return 2;
  }
  if (opt.live == DecodeOptions::Live::StandardInput) target.kind = LiveTarget::Kind::StandardInput;
  LimitTable limits;
  if (!ReadLimits(opt, limits)) return 1;

  // The archive is filled from the passes' captures: there must be some.
  const Settings settings =
      FindSettings(SettingsDirs(QCoreApplication::applicationDirPath().toStdString()));
  std::string recordDir = opt.recordDir;
  if (!opt.archive.empty() && recordDir.empty()) recordDir = CaptureDirOf(settings);
  std::unique_ptr<LiveArchiver> archiver;
  std::unique_ptr<TeamSender> sender;
  // A team archive's passes go into the station's archive first, and are
  // sent from there.
  const bool team = IsPostgresUrl(opt.archive);
  const std::string local = team ? ArchivePathOf(settings) : opt.archive;
  if (!opt.archive.empty()) {
    ArchiveOptions archiveOptions;
    archiveOptions.passGap = std::chrono::minutes(PassGapMinutesOf(settings));
    const std::string label =
        opt.live == DecodeOptions::Live::StandardInput ? "standard input" : opt.liveTarget;
    archiver = std::make_unique<LiveArchiver>(local, archiveOptions, label);
    const std::string url = team ? opt.archive : settings.archiveUrl.value_or("");
    if (!url.empty()) {
      TeamSender::Options send;
      send.local = local;
      send.team = url;
      send.station =
          !opt.callsign.empty() ? opt.callsign : settings.station.value_or(DefaultStationName());
      send.archive = archiveOptions;
      sender = std::make_unique<TeamSender>(std::move(send));
    }
  }

  Session s;
  LiveSource source(s, {recordDir, std::chrono::minutes(opt.passGapMinutes), kMaxLiveFrame});
  Out out;
  FramePrinter printer(opt, s.decoder);
  AlarmPrinter alarms(limits, s.decoder);
  int status = 0;
  QObject::connect(&source, &LiveSource::FramesDecoded, [&] {
    // Flushed at once, so that a pipe sees each line as its frame arrives.
    printer.PrintNew(out);
    if (opt.alarms) alarms.PrintNew(out);
    out.Flush();
    std::fflush(stdout);
    ForgetPrinted(s.decoder, opt);
  });
  QObject::connect(&source, &LiveSource::PassStarted, [&] { alarms.NewPass(); });
  const auto tell = [](const QString& text) {
    std::fprintf(stderr, "vorna3-decode: %s\n", qPrintable(text));
  };
  QObject::connect(&source, &LiveSource::Failed, [&](const QString& text) {
    tell(text);
    status = 1;
    QCoreApplication::exit();
  });
  QObject::connect(&source, &LiveSource::Lost, tell);
  QObject::connect(&source, &LiveSource::Ended, [&](const QString& text) {
    tell(text);
    QCoreApplication::exit();
  });

  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
  }
  QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
  // Once a second, what the capture holds goes into the archive. A failure
  // is said once, when it first happens.
  std::string archiveTrouble;
  const auto archive = [&](bool finishing) {
    const LiveReception& r = source.Reception();
    if (finishing)
      archiver->Finish();
    else
      archiver->Tick(r.CapturePath(), r.InPass());
    const ArchiveStatus last = archiver->Status().last;
    if (!last.ok() && last.message != archiveTrouble)
      std::fprintf(stderr, "vorna3-decode: %s; the frames wait in the capture\n",
                   last.message.c_str());
    archiveTrouble = last.message;
    if (sender) sender->Tick();
  };
  QTimer archiveTimer;
  if (archiver) {
    QObject::connect(&archiveTimer, &QTimer::timeout, [&] { archive(false); });
    archiveTimer.start(1000);
  }
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] { QCoreApplication::exit(); });

  // Connected from inside the event loop, so that a failure at once (a
  // missing serial device) can end it.
  QTimer::singleShot(0, &source, [&] {
    source.Connect(target,
                   opt.reconnect ? LiveSource::Reconnect::Always : LiveSource::Reconnect::Never);
  });
  // Live frames with the satellite's signature go to the collectors,
  // beside decoding; with --archive their queue is kept in the archive.
  std::unique_ptr<StationForwarding> forwarding;
  if (!opt.forwardUrls.empty()) {
    ForwardConfig config;
    config.station = {QString::fromStdString(opt.callsign), *opt.latitude, *opt.longitude,
                      *opt.noradId};
    for (const std::string& u : opt.forwardUrls)
      config.collectors.emplace_back(QString::fromStdString(u));
    if (!opt.archive.empty() && !opt.forwardDryRun) config.archivePath = local;
    std::string why;
    forwarding = StationForwarding::Make(config, why);
    if (!forwarding) {
      std::fprintf(stderr, "vorna3-decode: cannot keep the forwarding queue: %s\n", why.c_str());
      return 1;
    }
    if (opt.forwardDryRun)
      forwarding->Sender().SetDryRun([&out](const QString& request) {
        out.Buf() += request.toStdString();
        out.Line();
      });
    source.Reception().SetFrameListener(
        [&](const LiveReception::Frame& f) { forwarding->Take(f.frame, f.receivedMs); });
    QObject::connect(&source, &LiveSource::FramesDecoded, forwarding.get(),
                     &StationForwarding::Flush);
  }

  QCoreApplication::exec();
  source.Disconnect();  // the pass's capture is complete and closed
  printer.PrintNew(out);
  if (opt.alarms) alarms.PrintNew(out);
  if (forwarding) {
    // What still waits gets a little time, unless a signal ended the run
    // (with --archive it waits there for the next run).
    forwarding->Flush();
    if (!stopSignal && forwarding->Counts().waiting > 0) {
      QEventLoop wait;
      QTimer::singleShot(kForwardGraceMs, &wait, &QEventLoop::quit);
      QObject::connect(&signalNotifier, &QSocketNotifier::activated, &wait, &QEventLoop::quit);
      QObject::connect(forwarding.get(), &StationForwarding::Changed, &wait, [&] {
        if (forwarding->Counts().waiting == 0) wait.quit();
      });
      wait.exec();
    }
    out.Flush();
    tell(forwarding->StatusText());
  }
  if (archiver) {
    archive(true);
    if (sender) {
      // What the station's archive holds goes now, unless a signal ended the
      // run; what is left waits there for the next run (or vorna3-archive send).
      if (!stopSignal) sender->Finish(std::chrono::milliseconds(kForwardGraceMs));
      tell(QString::fromStdString(sender->StatusText()));
    }
    const LiveArchiver::State state = archiver->Status();
    for (const std::string& capture : state.waiting) {
      std::fprintf(stderr,
                   "vorna3-decode: %s is not archived; vorna3-archive import %s puts it in\n",
                   capture.c_str(), capture.c_str());
      status = 1;
    }
  }

  const LiveReception& r = source.Reception();
  if (const QString loss = LiveLossText(r.Counts()); !loss.isEmpty()) tell(loss);
  if (!r.CaptureError().empty()) {
    std::fprintf(stderr, "vorna3-decode: %s\n", r.CaptureError().c_str());
    status = 1;
  }
  if (status == 0) {
    s.SetSampleIndex(opt.sample);
    if (!PrintEndOfLoad(out, s, opt)) status = 1;
    TellDropped(s.decoder.LoadDroppedSamples());  // of the last pass, which the outputs describe
  }
  out.Flush();
  std::fflush(stdout);
  return status;
}

}  // namespace vorna3::cli
