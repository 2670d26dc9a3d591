// vorna3-archive: the mission archive on the command line. Imports captures
// and server logs, lists passes, prints a channel's trend and exports values;
// says how many frames wait for the team archive, and sends them.
#include <unistd.h>

#include <QCoreApplication>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>

#include "archive/archive_time.h"
#include "archive/importer.h"
#include "archive/pg_db.h"
#include "archive/team_sender.h"
#include "archive/telemetry_values.h"
#include "cli/archive_commands.h"
#include "cli/archive_options.h"
#include "cli/out.h"
#include "decoding/channel_table.h"
#include "session/texts.h"
#include "settings/settings.h"

using namespace vorna3;
using vorna3::cli::Out;

namespace {

// to_chars with no precision writes the shortest text that reads back to the same double. 32
// characters hold any of them.
void AppendNumber(std::string& out, double v) {
  char num[32];
  const auto r = std::to_chars(num, num + sizeof num, v);
  out.append(num, r.ptr);
}

// 24 characters hold the 20 digits of the largest uint64_t.
void AppendNumber(std::string& out, uint64_t v) {
  char num[24];
  const auto r = std::to_chars(num, num + sizeof num, v);
  out.append(num, r.ptr);
}

// Returns 1, so callers can return Failed(st) as their exit status.
int Failed(const ArchiveStatus& st) {
  std::fprintf(stderr, "vorna3-archive: %s\n", st.message.c_str());
  return 1;
}

// The bar on standard error, for files that take longer than a second,
// when it is a terminal.
class ProgressBar : public ImportProgress {
 public:
  // Whether stderr is a terminal is checked once, when the bar is made.
  explicit ProgressBar(std::string name)
      : name_(std::move(name)),
        start_(std::chrono::steady_clock::now()),
        terminal_(::isatty(STDERR_FILENO)) {}
  // Erases the bar's line with carriage return and clear-to-end-of-line, so the next output starts
  // clean. It does so only if the bar was drawn.
  ~ProgressBar() override {
    if (shown_) std::fputs("\r\033[K", stderr);
  }
  void Progress(double fraction) override {
    // Nothing is drawn during the first second. Fraction 0.5 then draws 15 '#' and 15 '.' with "
    // 50%".
    if (!terminal_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
    constexpr int kWidth = 30;
    const int done = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<size_t>(done), '#');
    bar.resize(kWidth, '.');
    std::fprintf(stderr, "\r%s [%s] %3d%%", name_.c_str(), bar.c_str(),
                 static_cast<int>(fraction * 100));
    std::fflush(stderr);
    shown_ = true;
  }

 private:
  std::string name_;
  std::chrono::steady_clock::time_point start_;
  bool terminal_;
  bool shown_ = false;
};

// Returns 0 when every file was imported, else 1.
int Import(Archive& archive, const ArchiveCommand& cmd) {
  int status = 0;
  Out out;
  for (const std::string& path : cmd.files) {
    ImportReport report;
    ArchiveStatus st;
    {
      ProgressBar bar(path);
      st = ImportFile(archive, path, cmd.serverLog ? SourceKind::ServerLog : SourceKind::Capture,
                      report, &bar);
    }
    if (!st.ok()) {
      // Buffered stdout is written out before the error goes to stderr, so lines keep their order.
      out.Flush();
      std::fflush(stdout);
      Failed(st);
      status = 1;
      // A file that cannot be read does not stop the others; an archive
      // that cannot be written does.
      if (st.fault != ArchiveFault::Input) return status;
      continue;
    }
    // Prints, for example, "a.kss: 500 frames, 480 telemetry frames, 470 new, 10 already archived,
    // 0 estimated times".
    const AddCounts& c = report.counts;
    std::string& b = out.Buf();
    b += path;
    b += ": ";
    AppendNumber(b, c.frames);
    b += " frames, ";
    AppendNumber(b, c.telemetryFrames);
    b += " telemetry frames, ";
    AppendNumber(b, c.added);
    b += " new, ";
    AppendNumber(b, c.archived);
    b += " already archived, ";
    AppendNumber(b, c.estimated);
    b += " estimated times";
    out.Line();
    out.Flush();
    std::fflush(stdout);
  }
  return status;
}

// Writes one line per pass: start;end;frames;telemetry frames;sources joined by commas.
int Passes(Archive& archive) {
  std::vector<PassInfo> passes;
  if (ArchiveStatus st = archive.Passes(passes); !st.ok()) return Failed(st);
  Out out;
  for (const PassInfo& p : passes) {
    std::string& b = out.Buf();
    AppendUtcMillis(b, p.start);
    b += ';';
    AppendUtcMillis(b, p.end);
    b += ';';
    AppendNumber(b, p.frames);
    b += ';';
    AppendNumber(b, p.telemetryFrames);
    b += ';';
    for (size_t i = 0; i < p.sources.size(); ++i) {
      if (i) b += ',';
      b += p.sources[i];
    }
    out.Line();
  }
  return 0;
}

int Trend(Archive& archive, const ArchiveCommand& cmd) {
  // The end is exclusive, so kLatestTime + 1 includes samples at kLatestTime.
  TimeSpan span{cmd.from.value_or(kEarliestTime), cmd.to.value_or(kLatestTime + 1)};
  Out out;
  // Without --buckets, every sample is printed as time;value.
  if (!cmd.buckets) {
    ArchiveStatus st = archive.Samples(cmd.channel, span, [&](std::span<const TrendSample> piece) {
      for (const TrendSample& s : piece) {
        std::string& b = out.Buf();
        AppendUtcMillis(b, s.time);
        b += ';';
        AppendNumber(b, s.value);
        out.Line();
      }
      return true;
    });
    return st.ok() ? 0 : Failed(st);
  }
  // Without --from or --to, the span ends at the channel's first or last sample.
  if (!cmd.from || !cmd.to) {
    TimeSpan found;
    bool any = false;
    // found.to is the last sample's time, hence the +1 below. A channel without samples prints
    // nothing and returns 0.
    if (ArchiveStatus st = archive.SampleSpan(cmd.channel, span, found, any); !st.ok())
      return Failed(st);
    if (!any) return 0;
    if (!cmd.from) span.from = found.from;
    if (!cmd.to) span.to = found.to + 1;
  }
  std::vector<Bucket> buckets;
  if (ArchiveStatus st = archive.Buckets(cmd.channel, span, *cmd.buckets, buckets); !st.ok())
    return Failed(st);
  for (const Bucket& k : buckets) {
    // Empty buckets are skipped. Each line reads start;end;count;min;max;mean.
    if (k.count == 0) continue;
    std::string& b = out.Buf();
    AppendUtcMillis(b, k.start);
    b += ';';
    AppendUtcMillis(b, k.end);
    b += ';';
    AppendNumber(b, k.count);
    b += ';';
    AppendNumber(b, k.min);
    b += ';';
    AppendNumber(b, k.max);
    b += ';';
    AppendNumber(b, k.mean);
    out.Line();
  }
  return 0;
}

// With no channels given, every channel in the table that has a source is exported. A missing
// value leaves its field empty between the semicolons.
int Export(Archive& archive, const ArchiveCommand& cmd) {
  std::vector<int> channels = cmd.channels;
  if (channels.empty())
    for (const ChannelDef& c : kChannelTable)
      if (FindChannelSource(c.number)) channels.push_back(c.number);
  Out out;
  out.Buf() += "time";
  for (const int c : channels) {
    out.Buf() += ';';
    out.Buf() += ChannelCaption(*FindChannel(c));
  }
  out.Line();
  const TimeSpan span{cmd.from.value_or(kEarliestTime), cmd.to.value_or(kLatestTime + 1)};
  ArchiveStatus st = archive.Export(span, channels, [&](const ExportRow& row) {
    std::string& b = out.Buf();
    AppendUtcMillis(b, row.time);
    for (size_t i = 0; i < row.values.size(); ++i) {
      b += ';';
      if (row.present[i]) AppendNumber(b, row.values[i]);
    }
    out.Line();
    return true;
  });
  return st.ok() ? 0 : Failed(st);
}

// Problems go to stdout, one per line. Any problem gives exit status 1.
int Check(Archive& archive) {
  CheckReport report;
  if (ArchiveStatus st = archive.Check(report); !st.ok()) return Failed(st);
  for (const std::string& p : report.problems) std::printf("%s\n", p.c_str());
  if (!report.problems.empty()) {
    std::fprintf(stderr, "vorna3-archive: the archive %s is not sound\n",
                 archive.Location().c_str());
    return 1;
  }
  std::printf("sound: %llu frames checked\n",
              static_cast<unsigned long long>(report.framesChecked));
  return 0;
}

// The station's archive and its team archive, for status and send: a URL
// given with --archive is the team archive of the station's archive of
// conf.ini; a path is the station's archive, sending to ARCHIVE_URL.
struct Station {
  std::string local, team, name;
};

Station StationOf(const ArchiveCommand& cmd, const Settings& settings) {
  Station s;
  const bool url = cmd.archive && IsPostgresUrl(*cmd.archive);
  s.local = cmd.archive && !url ? *cmd.archive : ArchivePathOf(settings);
  s.team = url ? *cmd.archive : settings.archiveUrl.value_or("");
  s.name = settings.station.value_or(DefaultStationName());
  return s;
}

// `options` is a copy, so setting create here cannot change the caller's value. Status never makes
// an archive.
int Status(const Station& station, ArchiveOptions options) {
  options.create = false;
  ArchiveStatus st;
  std::unique_ptr<Archive> archive = OpenArchive(station.local, options, st);
  if (!archive) return Failed(st);
  ArchiveSummary s;
  if (st = archive->Summary(s); !st.ok()) return Failed(st);
  Out out;
  std::string& b = out.Buf();
  b += "archive: " + station.local + "\npasses: ";
  AppendNumber(b, s.passes);
  b += "\nframes: ";
  AppendNumber(b, s.frames);
  b += " (";
  AppendNumber(b, s.telemetryFrames);
  b += " telemetry)\nsources: ";
  AppendNumber(b, s.sources);
  if (s.frames) {
    b += "\nfirst: ";
    AppendUtcMillis(b, s.first);
    b += "\nlast: ";
    AppendUtcMillis(b, s.last);
  }
  b += "\nsize: ";
  AppendNumber(b, s.bytesOnDisk);
  b += " bytes\nteam archive: ";
  if (station.team.empty()) {
    b += "none (ARCHIVE_URL is not set)";
  } else {
    // Counted in the station's archive: the team server is not asked.
    uint64_t waiting = 0;
    // Waiting counts frames from the station's own records. An error flushes what was written so
    // far before reporting it.
    if (st = archive->Waiting("", station.team, waiting); !st.ok()) {
      out.Flush();
      return Failed(st);
    }
    b += station.team + "\nwaiting: ";
    AppendNumber(b, waiting);
    b += " frames";
  }
  out.Line();
  return 0;
}

// The station's archive must already exist, while the team archive may be created.
int Send(const Station& station, ArchiveOptions options) {
  if (station.team.empty()) {
    std::fprintf(stderr,
                 "vorna3-archive: no team archive: set ARCHIVE_URL in conf.ini, or give "
                 "--archive postgresql://…\n");
    return 1;
  }
  ArchiveStatus st;
  options.create = false;
  std::unique_ptr<Archive> local = OpenArchive(station.local, options, st);
  if (!local) return Failed(st);
  // The team archive is made by the first station that sends.
  options.create = true;
  std::unique_ptr<Archive> team = OpenArchive(station.team, options, st);
  if (!team) return Failed(st);
  RunId run = 0;
  SendReport report;
  st = SendWaiting(*local, *team, station.name, run, report);
  // Printed before the status check, so a send that fails partway still reports what went.
  std::printf("sent %llu frames to %s as %s (%llu new there)\n",
              static_cast<unsigned long long>(report.sent), station.team.c_str(),
              station.name.c_str(), static_cast<unsigned long long>(report.added));
  std::fflush(stdout);
  if (!st.ok()) return Failed(st);
  std::printf("waiting: %llu frames\n", static_cast<unsigned long long>(report.waiting));
  return 0;
}

}  // namespace

// Exit status 2 means the command line could not be used.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  ArchiveCommand cmd;
  std::string error;
  if (!ParseArchiveCommand(args, cmd, error)) {
    std::fprintf(stderr, "vorna3-archive: %s\nTry 'vorna3-archive --help'.\n", error.c_str());
    return 2;
  }
  if (cmd.help) {
    std::fputs(kArchiveUsage, stdout);
    return 0;
  }
  const Settings settings =
      FindSettings(SettingsDirs(QCoreApplication::applicationDirPath().toStdString()));
  // Without --archive, the archive is the one conf.ini points to.
  const std::string location = cmd.archive.value_or(ArchivePathOf(settings));
  ArchiveOptions options;
  options.passGap = std::chrono::minutes(PassGapMinutesOf(settings));
  // Status and send open their own archives, both local and team, so they run before the single
  // open below.
  if (cmd.kind == ArchiveCommand::Kind::Status) return Status(StationOf(cmd, settings), options);
  if (cmd.kind == ArchiveCommand::Kind::Send) return Send(StationOf(cmd, settings), options);
  // Only an import makes an archive; the other commands read one.
  options.create = cmd.kind == ArchiveCommand::Kind::Import;
  ArchiveStatus st;
  std::unique_ptr<Archive> archive = OpenArchive(location, options, st);
  if (!archive) return Failed(st);
  switch (cmd.kind) {
    case ArchiveCommand::Kind::Import:
      return Import(*archive, cmd);
    case ArchiveCommand::Kind::Passes:
      return Passes(*archive);
    case ArchiveCommand::Kind::Trend:
      return Trend(*archive, cmd);
    case ArchiveCommand::Kind::Export:
      return Export(*archive, cmd);
    case ArchiveCommand::Kind::Check:
      return Check(*archive);
    case ArchiveCommand::Kind::Forward:
      return ForwardArchived(*archive, cmd, settings);
    case ArchiveCommand::Kind::Violations:
      return Violations(*archive, cmd);
    case ArchiveCommand::Kind::Status:
    case ArchiveCommand::Kind::Send:
    case ArchiveCommand::Kind::None:
      break;
  }
  // Reached only for commands that have no handler here.
  return 2;
}
