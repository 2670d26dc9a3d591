// vorna3-archive and vorna3-decode --archive run as processes: the trend of
// an imported capture against vorna3-decode --history, the output formats,
// usage errors and exit status, an import killed at a random moment, and a
// live pass from a loopback server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <filesystem>
#include <random>

#include "support/capture_builder.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace vorna3 {
namespace {

namespace fx = fixture;
namespace fs = std::filesystem;
using support::TempDir;

using support::ProgramRun;
using support::RunProgram;
using support::WaitFor;

// Runs the vorna3-archive executable at the path the build supplies as VORNA3_ARCHIVE_EXE; the
// tests below check the returned status, out and err.
ProgramRun Archive(const std::vector<std::string>& args) {
  return RunProgram(VORNA3_ARCHIVE_EXE, args);
}

// Splits text at line feeds. A final LF adds no empty line, and a last piece without an LF is
// still a line, so "a\n\nb" gives {"a", "", "b"}, "a\nb\n" gives {"a", "b"}, and empty text gives
// no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    // When no LF is left, end is npos, and the length npos - at still reaches past the end, so
    // substr takes the rest of the text.
    out.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// The trend of a capture past the 1000 samples of a load equals
// vorna3-decode --history of the capture, read in pieces of fewer samples.
TEST(ArchiveProgram, TrendEqualsTheHistoryOfTheCapturePastAThousandSamples) {
  TempDir dir;
  fx::PassOptions o;
  o.minutes = 500;  // about 3000 samples of Bus Voltage
  const std::vector<fx::PassEvent> pass = fx::BuildPass(o);
  const std::string capture = dir.Write("long.kss", fx::PassToKiss(pass));
  const std::string archive = dir.File("a.sqlite");
  // The import must succeed first, because the trend is read only from the archive.
  ASSERT_EQ(Archive({"--archive", archive, "import", capture}).status, 0);
  const ProgramRun trend = Archive({"--archive", archive, "trend", "197"});
  ASSERT_EQ(trend.status, 0) << trend.err;
  const std::vector<std::string> lines = Lines(trend.out);
  // More than 2500 trend lines means the archive returned far more than one load of 1000 samples.
  ASSERT_GT(lines.size(), 2500u);

  // "k;YYYY-MM-DD hh:mm:ss;value" of every piece, each a capture of its own.
  std::vector<std::string> history;
  const size_t piece = 2000;  // frames: fewer than 1000 Bus Voltage samples
  // Each piece of 2000 frames becomes a capture of its own, so no single --history run holds 1000
  // samples, and the last piece may be shorter.
  for (size_t at = 0; at < pass.size(); at += piece) {
    const std::vector<fx::PassEvent> part(
        pass.begin() + static_cast<long>(at),
        pass.begin() + static_cast<long>(std::min(at + piece, pass.size())));
    const std::string file = dir.Write("part" + std::to_string(at) + ".kss", fx::PassToKiss(part));
    const ProgramRun h =
        RunProgram(VORNA3_DECODE_EXE, std::vector<std::string>{"--history", "197", file});
    ASSERT_EQ(h.status, 0) << h.err;
    ASSERT_TRUE(h.err.empty()) << h.err;  // nothing dropped
    for (const std::string& l : Lines(h.out)) history.push_back(l);
  }
  // The counts must match before the pairwise loop, which pairs the i-th trend line with the i-th
  // history line in order.
  ASSERT_EQ(lines.size(), history.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // 2024-05-17T09:41:26.346Z;8.09379  against  1;2024-05-17 09:41:26;8.09379
    const std::string& t = lines[i];
    const std::string& h = history[i];
    // A history line is "k;date time;value", so the time is the 19 characters after the first ';'
    // and the value follows the last ';'.
    const std::string hTime = h.substr(h.find(';') + 1, 19);
    const std::string hValue = h.substr(h.rfind(';') + 1);
    // The trend's time is rebuilt as characters 0 to 9, a space, then characters 11 to 18, so
    // "2024-05-17T09:41:26.346Z" becomes "2024-05-17 09:41:26" and the milliseconds are dropped.
    EXPECT_EQ(t.substr(0, 10) + " " + t.substr(11, 8), hTime) << i;
    // The values are compared as text, so both programs must print the same digits.
    EXPECT_EQ(t.substr(t.find(';') + 1), hValue) << i;
  }
}

TEST(ArchiveProgram, WritesWhatItSaysItWrites) {
  TempDir dir;
  fx::KissWriter w;
  w.Frame(0, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{1000, 900, 810}.Fields()));
  w.TimestampMs(fx::UtcMs(2026, 12, 13, 4, 27, 53, 5));
  w.Frame(0, fx::TelemetryFrame(2, 46, 240, fx::EpsPower{1001, 901, 811}.Fields()));
  w.TimestampMs(fx::UtcMs(2026, 12, 13, 4, 28, 53));
  w.Frame(0, fx::TelemetryFrame(3, 33, 240, fx::StrxStatus{-100, -1000, 37, 512}.Fields()));
  w.Frame(0, fx::TelemetryFrame(4, 46, 240, fx::EpsPower{1002, 902, 812}.Fields()));
  const std::string capture = dir.Write("c.kss", w.Bytes());
  // The file's modification time, 05:07:53, appears nowhere in the capture. The passes, trend and
  // export below show it as the time of the last frame.
  const auto modifiedSeconds = static_cast<time_t>(fx::UtcMs(2026, 12, 13, 5, 7, 53) / 1000);
  // utimensat takes the access time and then the modification time, and both are set to the same
  // second.
  const timespec modified[2] = {{modifiedSeconds, 0}, {modifiedSeconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, capture.c_str(), modified, 0), 0);
  const std::string archive = dir.File("a.sqlite");
  const ProgramRun import = Archive({"--archive", archive, "import", capture});
  // One line per imported file: the path as given, then its counts.
  EXPECT_EQ(
      import.out,
      capture + ": 4 frames, 4 telemetry frames, 4 new, 0 already archived, 1 estimated times\n");
  // The three stamped frames make one pass, and the last frame is a pass of its own at the
  // modification time. Each line ends with the capture's file name without its folder.
  EXPECT_EQ(Archive({"--archive", archive, "passes"}).out,
            "2026-12-13T04:27:53.005Z;2026-12-13T04:28:53.000Z;3;3;c.kss\n"
            "2026-12-13T05:07:53.000Z;2026-12-13T05:07:53.000Z;1;1;c.kss\n");
  // Frame 3 carries no Bus Voltage, so channel 197 yields three samples, one from each EpsPower
  // frame.
  EXPECT_EQ(Archive({"--archive", archive, "trend", "197"}).out,
            "2026-12-13T04:27:53.005Z;8.1027831\n"
            "2026-12-13T04:28:53.000Z;8.1117762\n"
            "2026-12-13T05:07:53.000Z;8.09379\n");
  // --to leaves out the 05:07:53 sample. The span from the first sample to --to is halved, so the
  // first bucket ends at 04:43:56.502, and it holds 2 samples. Its lowest and highest values
  // follow, then their mean: (8.1027831 + 8.1117762) / 2 is printed as 8.107279649999999.
  EXPECT_EQ(Archive({"--archive", archive, "trend", "197", "--to", "2026-12-13T05:00:00Z",
                     "--buckets", "2"})
                .out,
            "2026-12-13T04:27:53.005Z;2026-12-13T04:43:56.502Z;2;8.1027831;8.1117762;8."
            "107279649999999\n");
  // --from leaves out frame 1. The header names each channel, and each row holds one frame's
  // value, with an empty column for the channel that frame does not carry.
  EXPECT_EQ(Archive({"--archive", archive, "export", "--channels", "197,959", "--from",
                     "2026-12-13T04:28:00Z"})
                .out,
            "time;Bus Voltage (V);RSSI\n"
            "2026-12-13T04:28:53.000Z;;-100\n"
            "2026-12-13T04:28:53.000Z;8.1117762;\n"
            "2026-12-13T05:07:53.000Z;8.09379;\n");
  const ProgramRun check = Archive({"--archive", archive, "check"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "sound: 4 frames checked\n");
  const ProgramRun help = Archive({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can only match at the start, so this checks that the help text begins
  // with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: vorna3-archive [--archive PATH] import", 0), 0u);
}

// Usage errors exit with 2 and failures while working exit with 1.
TEST(ArchiveProgram, UsageErrorsAndFailuresHaveTheirExitStatus) {
  TempDir dir;
  const std::string archive = dir.File("a.sqlite");
  const std::string notes = dir.Write("notes.txt", "not an archive\n");
  // Each case is the arguments, the expected exit status, and a piece of text the error output
  // must contain.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{}, 2, "no command given"},
      {{"frobnicate"}, 2, "unknown command: frobnicate"},
      {{"--archive"}, 2, "--archive needs a path"},
      {{"import"}, 2, "import needs a file"},
      {{"trend"}, 2, "trend needs a channel number"},
      {{"trend", "5"}, 2, "trend: not a channel: 5"},
      {{"trend", "197", "--buckets", "0"}, 2, "--buckets: not a number of spans"},
      {{"trend", "197", "--from", "yesterday"}, 2, "--from: not a time"},
      {{"trend", "197", "--from", "2026-12-14", "--to", "2026-12-13"},
       2,
       "--from must come before --to"},
      {{"passes", "--from", "2026-12-13"}, 2, "--from is not an option of passes"},
      {{"export", "--channels", "197,x"}, 2, "--channels: not a channel: x"},
      {{"passes", "extra"}, 2, "passes takes no argument extra"},
      {{"--archive", archive, "passes"}, 1, "there is no archive at"},
      {{"--archive", archive, "import", dir.File("missing.kss")}, 1, "No such file or directory"},
      {{"--archive", notes, "check"}, 1, "is not an archive of this program"},
  };
  // The message is searched for, not compared whole, so a message may carry more, such as the
  // archive's path. dir.File names a path with no file behind it, which is why passes finds no
  // archive.
  for (const auto& c : cases) {
    const ProgramRun r = Archive(c.args);
    std::string args;
    for (const std::string& a : c.args) args += a + " ";
    EXPECT_EQ(r.status, c.status) << args << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << args << r.err;
    // Only usage errors must point the user to --help.
    if (c.status == 2) {
      EXPECT_NE(r.err.find("Try 'vorna3-archive --help'."), std::string::npos);
    }
  }
}

// Killed at a random moment, an import leaves a sound archive, and importing
// again completes it: the same passes and trend as one import without a kill.
TEST(ArchiveProgram, AnImportKilledAtAnyMomentIsCompletedByTheNext) {
  TempDir dir;
  const std::string capture =
      dir.Write("dense.kss", fx::BuildBenchCapture(12u << 20, fx::BenchMix::kTelemetryDense));
  const std::string clean = dir.File("clean.sqlite");
  // The clean import is timed so that the kill moments below scale with how long an import takes
  // on this machine.
  QElapsedTimer timer;
  timer.start();
  ASSERT_EQ(Archive({"--archive", clean, "import", capture}).status, 0);
  // The 50 ms floor keeps the sleep times above zero when the import is very fast.
  const qint64 importMillis = std::max<qint64>(timer.elapsed(), 50);
  // The passes and bucketed trend of the import without a kill are what every completed archive
  // must reproduce.
  const ProgramRun passes = Archive({"--archive", clean, "passes"});
  const ProgramRun buckets = Archive({"--archive", clean, "trend", "197", "--buckets", "50"});

  // Early, midway and late in the import, give or take a tenth.
  std::mt19937 rng(static_cast<unsigned>(::getpid()));
  int partial = 0;  // rounds killed with some batches committed and some not
  for (const double share : {0.25, 0.5, 0.8}) {
    const std::string archive = dir.File("killed" + std::to_string(share) + ".sqlite");
    support::RunningProgram import(
        VORNA3_ARCHIVE_EXE, std::vector<std::string>{"--archive", archive, "import", capture});
    ASSERT_TRUE(import.Started());
    const double jitter = std::uniform_real_distribution<double>(-0.1, 0.1)(rng);
    const auto at =
        static_cast<unsigned long>((share + jitter) * static_cast<double>(importMillis));
    QThread::msleep(at);
    ::kill(static_cast<pid_t>(import.Pid()), SIGKILL);
    import.Finish(5000);
    // A kill before the archive file exists leaves nothing to check, so that round is skipped.
    if (!fs::exists(archive)) continue;  // killed before it was made
    // The archive must pass its check as the kill left it, before any second import.
    const ProgramRun check = Archive({"--archive", archive, "check"});
    EXPECT_EQ(check.status, 0) << "killed after " << at << " ms: " << check.out << check.err;
    const ProgramRun again = Archive({"--archive", archive, "import", capture});
    ASSERT_EQ(again.status, 0) << again.err;
    // The round counts as partial only when the second import found some frames already there and
    // some new.
    if (again.out.find(" 0 new") == std::string::npos &&
        again.out.find(" 0 already archived") == std::string::npos)
      ++partial;
    EXPECT_EQ(Archive({"--archive", archive, "passes"}).out, passes.out) << at << " ms";
    EXPECT_EQ(Archive({"--archive", archive, "trend", "197", "--buckets", "50"}).out, buckets.out);
    EXPECT_EQ(Archive({"--archive", archive, "check"}).status, 0);
  }
  // At least one of the three rounds must have landed in the middle of an import, or the test
  // proves nothing about partial imports.
  EXPECT_GT(partial, 0) << "no kill came while the import was under way";
}

// A live pass over a loopback server goes into the archive through its
// capture, recorded into the settings' capture folder without --record.
TEST(ArchiveProgram, ALivePassEndsUpInPasses) {
  TempDir dir;
  support::LoopbackServer server;
  const std::string archive = dir.File("a.sqlite");
  const std::string target = "127.0.0.1:" + std::to_string(server.Port());
  // HOME and the XDG folders point into the temporary folder, so the settings are read there and
  // the capture is recorded there.
  support::RunningProgram decode(
      VORNA3_DECODE_EXE, std::vector<std::string>{"--connect", target, "--archive", archive},
      support::RunOptions()
          .Env("HOME", dir.Path())
          .Env("XDG_CONFIG_HOME", dir.File("config"))
          .Env("XDG_DATA_HOME", dir.File("data")));
  ASSERT_TRUE(decode.Started());
  ASSERT_TRUE(server.WaitForClient());

  fx::KissWriter w;
  const std::vector<fx::PassEvent> pass = fx::BuildPass();
  // No timestamps are written, so each frame takes its time on arrival.
  for (const fx::PassEvent& e : pass) w.Frame(0, e.frame);  // stamped on arrival
  const std::vector<uint8_t>& bytes = w.Bytes();
  const size_t half = bytes.size() / 2;
  // Only half the pass is sent before waiting. A pass that shows up in the archive therefore
  // proves archiving goes on while the connection is still open.
  server.Send({bytes.begin(), bytes.begin() + static_cast<long>(half)});
  // Archived while the pass goes on, at least once a second.
  ASSERT_TRUE(WaitFor(
      [&] {
        const ProgramRun r = Archive({"--archive", archive, "passes"});
        return r.status == 0 && !r.out.empty();
      },
      5000));
  server.Send({bytes.begin() + static_cast<long>(half), bytes.end()});
  // Closing the connection from the server's side lets vorna3-decode finish the pass and exit.
  server.Client()->disconnectFromHost();
  const ProgramRun live = decode.Finish(10000);
  EXPECT_EQ(live.status, 0) << live.err;

  const fs::path captures = fs::path(dir.Path()) / "data" / "vorna3" / "captures";
  ASSERT_TRUE(fs::exists(captures));
  // Exactly one capture file was recorded for the one connection.
  ASSERT_EQ(std::distance(fs::directory_iterator(captures), fs::directory_iterator()), 1);
  const ProgramRun r = Archive({"--archive", archive, "passes"});
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  // This builds ";N;N;target", with N the number of frames sent. The pass line must carry that
  // count twice and name the server address as its source.
  std::string counts = ";";
  counts += std::to_string(pass.size());
  counts += ';';
  counts += std::to_string(pass.size());
  counts += ';';
  counts += target;
  EXPECT_NE(lines[0].find(counts), std::string::npos) << lines[0];
  EXPECT_EQ(Archive({"--archive", archive, "check"}).status, 0);
}

// A capture file is not a live source, so --archive with one is a usage error.
TEST(ArchiveProgram, DecodeTakesArchiveOnlyForLiveSources) {
  const ProgramRun r =
      RunProgram(VORNA3_DECODE_EXE, std::vector<std::string>{"--archive", "a.sqlite", "x.kss"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--archive needs a live source"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vorna3
