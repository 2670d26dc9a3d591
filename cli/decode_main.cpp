// vorna3-decode: the command-line front end. Loads recordings with the same
// load commands as the window, or follows a live KISS stream with the same
// live source, and prints what the session holds.
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "archive/capture_follower.h"
#include "archive/pg_db.h"
#include "archive/team_sender.h"
#include "cli/decode_options.h"
#include "forward/forwarder.h"
#include "live/live_source.h"
#include "output/csv_writer.h"
#include "output/history_file.h"
#include "output/tlm_writer.h"
#include "session/limits.h"
#include "session/session.h"
#include "session/texts.h"
#include "settings/settings.h"

using namespace vorna3;

namespace {

// Output is collected and written in large blocks: a capture can hold a
// million frames.
class Out {
 public:
  ~Out() { Flush(); }
  std::string& Buf() { return buf_; }
  void Line() {
    buf_ += '\n';
    if (buf_.size() > (1 << 20)) Flush();
  }
  void Flush() {
    std::fwrite(buf_.data(), 1, buf_.size(), stdout);
    buf_.clear();
  }

 private:
  std::string buf_;
};

// The value display as the window shows it: every defined channel, then the
// sample counter and the reception time.
void PrintValues(Out& out, const Session& s) {
  for (const ChannelDef& c : kChannelTable) {
    std::string& b = out.Buf();
    b += c.name;
    b += ": ";
    b += s.display.ValueText(c.number).toStdString();
    out.Line();
  }
  out.Buf() += "Sample: " + s.display.CounterText().toStdString();
  out.Line();
  out.Buf() += "Rx: " + s.display.RxText().toStdString();
  out.Line();
}

// Frame log and hex dump lines from where the last call stopped.
class FramePrinter {
 public:
  FramePrinter(const DecodeOptions& opt, const Decoder& d) : opt_(opt), d_(d) {}
  void PrintNew(Out& out) {
    for (; opt_.frameLog && frames_ < d_.FrameTotal(); ++frames_) {
      AppendFrameLogLine(out.Buf(), d_, frames_);
      out.Line();
    }
    for (; opt_.hexDump && hexLines_ < d_.HexLineCount(); ++hexLines_) {
      AppendHexLine(out.Buf(), d_, hexLines_);
      out.Line();
    }
  }

 private:
  const DecodeOptions& opt_;
  const Decoder& d_;
  size_t frames_ = 0;
  size_t hexLines_ = 0;
};

// Crossings of limits, sample by sample in the order the frames came: the
// lines of --alarms. A live pass starts with every channel nominal.
class AlarmPrinter {
 public:
  AlarmPrinter(const LimitTable& limits, const Decoder& d) : watch_(limits), d_(d) {}
  // A new pass has started: the frames not yet printed are its own.
  void NewPass() { watch_.Reset(); }
  void PrintNew(Out& out) {
    for (next_ = std::max(next_, d_.FirstFrame()); next_ < d_.FrameTotal(); ++next_) {
      const FrameView f = d_.Frame(next_);
      for (const FieldValue& v : d_.Fields(next_)) {
        const double value = v.Value();
        const std::optional<Level> level = watch_.Sample(v.field->channel, value);
        if (!level) continue;
        std::string& b = out.Buf();
        b += d_.Time(f.time).View();
        b += ';' + std::to_string(v.field->channel) + ';';
        char num[32];
        b.append(num, std::to_chars(num, num + sizeof num, value).ptr);
        b += ';';
        b += LevelName(*level);
        out.Line();
      }
    }
  }

 private:
  LevelWatch watch_;
  const Decoder& d_;
  size_t next_ = 0;
};

// Reads --limits; bad lines are said on standard error. False when the file
// cannot be read.
bool ReadLimits(const DecodeOptions& opt, LimitTable& out) {
  if (opt.limitsFile.empty()) return true;
  QFile file(QString::fromLocal8Bit(opt.limitsFile));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "vorna3-decode: cannot read %s: %s\n", opt.limitsFile.c_str(),
                 qPrintable(file.errorString()));
    return false;
  }
  const QByteArray text = file.readAll();
  const LimitsFile parsed = ParseLimits({text.constData(), static_cast<size_t>(text.size())});
  for (const LimitProblem& p : parsed.problems)
    std::fprintf(stderr, "vorna3-decode: %s\n", LimitProblemText(opt.limitsFile, p).c_str());
  out = parsed.table;
  return true;
}

// A live run keeps no frame it no longer needs, so that its memory stays
// bounded however long it runs: printed lines are let go of at once, and only
// --csv, which writes every frame of the last pass at the end, keeps the
// frames of the pass going on.
void ForgetPrinted(Decoder& d, const DecodeOptions& opt) {
  d.ForgetBefore(opt.csv ? d.CurrentLoad().first : d.FrameTotal());
}

// The outputs that need the whole load. Returns false when a requested file
// could not be written.
bool PrintEndOfLoad(Out& out, Session& s, const DecodeOptions& opt) {
  const Decoder& d = s.decoder;
  if (opt.census) {
    for (const std::string& line : Census(s)) {
      out.Buf() += line;
      out.Line();
    }
  }
  if (opt.history) out.Buf() += HistoryText(s.decoder.Store(), *opt.history, "\n");
  if (opt.values) PrintValues(out, s);
  // The write commands' status texts go to standard output, like the other
  // results; a file that was not written makes the exit status 1.
  bool written = true;
  const auto tell = [&](const WriteResult& w) {
    out.Buf() += w.status;
    out.Line();
    written = written && w.Written();
  };
  if (opt.tlm) tell(WriteTLMFile(s.InputPath(), s.display, d.TextMessage()));
  if (opt.csv) tell(WriteCSVFile(s.InputPath(), d, d.CurrentLoad(), s.display.Locale()));
  return written;
}

void TellDropped(uint64_t droppedSamples) {
  if (droppedSamples > 0)
    std::fprintf(stderr,
                 "vorna3-decode: %llu samples dropped: a channel history holds at most %d "
                 "samples\n",
                 static_cast<unsigned long long>(droppedSamples), kMaxSamples);
}

int DecodeFiles(const DecodeOptions& opt) {
  LimitTable limits;
  if (!ReadLimits(opt, limits)) return 1;
  Session s;
  const FileChooser choose = [&] { return std::optional(opt.files); };
  const LoadReport report = opt.serverLog ? OpenServerlog(s, choose) : OpenKissfile(s, choose);
  s.SetSampleIndex(opt.sample);

  Out out;
  FramePrinter(opt, s.decoder).PrintNew(out);
  if (opt.alarms) AlarmPrinter(limits, s.decoder).PrintNew(out);
  const bool written = PrintEndOfLoad(out, s, opt);
  out.Flush();
  std::fflush(stdout);

  TellDropped(report.droppedSamples);
  if (!report.failedFile.empty()) {
    std::fprintf(stderr, "vorna3-decode: cannot read %s: %s\n", report.failedFile.c_str(),
                 report.failure.c_str());
    return 1;
  }
  return written ? 0 : 1;
}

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
  if (!opt.archive.empty()) {
    ArchiveOptions archiveOptions;
    archiveOptions.passGap = std::chrono::minutes(PassGapMinutesOf(settings));
    const std::string label =
        opt.live == DecodeOptions::Live::StandardInput ? "standard input" : opt.liveTarget;
    // A team archive's passes go into the station's archive first, and are
    // sent from there.
    const bool team = IsPostgresUrl(opt.archive);
    const std::string local = team ? ArchivePathOf(settings) : opt.archive;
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
  // beside decoding.
  std::unique_ptr<MemoryForwardQueue> queue;
  std::unique_ptr<Forwarder> forwarder;
  if (!opt.forwardUrls.empty()) {
    std::vector<QString> keys;
    std::vector<QUrl> urls;
    for (const std::string& u : opt.forwardUrls) {
      urls.emplace_back(QString::fromStdString(u));
      keys.push_back(urls.back().toString());
    }
    queue = std::make_unique<MemoryForwardQueue>(std::move(keys));
    const SidsStation station{QString::fromStdString(opt.callsign), *opt.latitude, *opt.longitude,
                              *opt.noradId};
    forwarder = std::make_unique<Forwarder>(station, std::move(urls), *queue);
    if (opt.forwardDryRun)
      forwarder->SetDryRun([&out](const QString& request) {
        out.Buf() += request.toStdString();
        out.Line();
      });
    source.Reception().SetFrameListener([&](const LiveReception::Frame& f) {
      if (!f.frame.telemetry || !CarriesTelemetrySignature(f.frame.bytes)) return;
      SidsFrame frame;
      frame.receivedMs = f.receivedMs;
      frame.bytes.assign(f.frame.bytes.begin(), f.frame.bytes.end());
      if (f.frame.command >= 0) frame.tncPort = f.frame.command >> 4;
      queue->Add(std::move(frame));
    });
    QObject::connect(&source, &LiveSource::FramesDecoded, forwarder.get(), &Forwarder::Poke);
  }

  QCoreApplication::exec();
  source.Disconnect();  // the pass's capture is complete and closed
  printer.PrintNew(out);
  if (opt.alarms) alarms.PrintNew(out);
  if (forwarder) {
    // What still waits gets a little time, unless a signal ended the run.
    forwarder->Poke();
    if (!stopSignal && forwarder->Counts().waiting > 0) {
      QEventLoop wait;
      QTimer::singleShot(kForwardGraceMs, &wait, &QEventLoop::quit);
      QObject::connect(&signalNotifier, &QSocketNotifier::activated, &wait, &QEventLoop::quit);
      QObject::connect(forwarder.get(), &Forwarder::Changed, &wait, [&] {
        if (forwarder->Counts().waiting == 0) wait.quit();
      });
      wait.exec();
    }
    out.Flush();
    tell(ForwardStatusText(forwarder->Counts()));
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // system locale for the value texts
  std::vector<std::string> args(argv + 1, argv + argc);
  DecodeOptions opt;
  std::string error;
  if (!ParseDecodeOptions(args, opt, error)) {
    std::fprintf(stderr, "vorna3-decode: %s\nTry 'vorna3-decode --help'.\n", error.c_str());
    return 2;
  }
  if (opt.help) {
    std::fputs(kDecodeUsage, stdout);
    return 0;
  }
  return opt.live == DecodeOptions::Live::None ? DecodeFiles(opt) : FollowLive(opt);
}
