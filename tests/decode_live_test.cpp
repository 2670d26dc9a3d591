// The real vorna3-decode following a loopback KISS server and standard
// input: lines as frames come, the capture it records, signals and the exit
// status. Every wait is bounded.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <csignal>
#include <memory>

#include "support/capture_builder.h"
#include "support/http_server.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace vorna3 {
namespace {

namespace fx = fixture;
using support::LoopbackServer;
using support::ProgramRun;
using support::RunOptions;
using support::WaitFor;

// Start launches vorna3-decode in the background, and Finish waits for it and collects its output.
// Decode runs to completion at once. All runs are bounded at 10 s.
class DecodeLive : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.IsValid()); }
  void Start(const QStringList& args) {
    process_ = std::make_unique<support::RunningProgram>(VORNA3_DECODE_EXE, args,
                                                         RunOptions().TimeoutMs(10000));
    ASSERT_TRUE(process_->Started());
  }
  ProgramRun Finish() { return process_->Finish(); }
  static ProgramRun Decode(const QStringList& args) {
    return support::RunProgram(VORNA3_DECODE_EXE, args, RunOptions().TimeoutMs(10000));
  }
  // The directory handed to --record. CaptureFiles lists the plain files in it, so the tests can
  // check that exactly one capture was written.
  QString Captures() const { return dir_.QtFile(QStringLiteral("captures")); }
  QStringList CaptureFiles() const {
    QStringList out;
    for (const QString& f : QDir(Captures()).entryList(QDir::Files)) out << Captures() + u'/' + f;
    return out;
  }
  support::TempDir dir_;
  std::unique_ptr<support::RunningProgram> process_;
};

TEST_F(DecodeLive, PrintsFramesAsTheyComeAndTheCaptureReadsBackTheSame) {
  LoopbackServer server;
  Start({QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(server.Port()),
         QStringLiteral("--frame-log"), QStringLiteral("--census"), QStringLiteral("--record"),
         Captures()});
  ASSERT_TRUE(server.WaitForClient());
  fx::KissWriter w;
  // Frames only, with no timestamps, so the time column is empty in both the live and the file
  // run.
  for (const fx::PassEvent& e : fx::BuildPass()) w.Frame(0, e.frame);  // no timestamps
  const std::vector<uint8_t> all = w.Bytes();
  // Only half of the stream is sent first, to show that lines come out before the stream ends.
  const size_t half = all.size() / 2;
  server.Send({all.begin(), all.begin() + static_cast<long>(half)});
  // The first frames are printed while the stream goes on.
  ASSERT_TRUE(WaitFor([&] { return process_->Process().bytesAvailable() > 0; }));
  EXPECT_TRUE(process_->Process().readLine().startsWith("1    | "));
  server.Send({all.begin() + static_cast<long>(half), all.end()});
  // Closing the connection is what ends the live run, with status 0.
  server.Client()->disconnectFromHost();
  ProgramRun live = Finish();
  ASSERT_EQ(live.status, 0) << live.err;
  ASSERT_EQ(CaptureFiles().size(), 1);

  const ProgramRun file =
      Decode({QStringLiteral("--frame-log"), QStringLiteral("--census"), CaptureFiles().first()});
  ASSERT_EQ(file.status, 0);
  // The test already read the live run's first line at the first wait, so live.out starts at line
  // two. The first line of the file run is put back in front before comparing.
  const std::string printedFirst = file.out.substr(0, file.out.find('\n') + 1);
  EXPECT_EQ(printedFirst + live.out, file.out);
}

TEST_F(DecodeLive, StandardInputAndSignalsEndCleanly) {
  // Standard input: the stream ends with the input.
  const std::string samplePath = VORNA3_SAMPLES_DIR "/pass.kss";
  const std::string sample = support::ReadFile(samplePath);
  ASSERT_FALSE(sample.empty());
  // "-" makes standard input the source, and the run ends when the input does.
  const ProgramRun p =
      support::RunProgram(VORNA3_DECODE_EXE, std::vector<std::string>{"--frame-log", "-"},
                          RunOptions().Input(sample).TimeoutMs(10000));
  ASSERT_FALSE(p.timedOut);
  EXPECT_EQ(p.status, 0);
  const ProgramRun file =
      Decode({QStringLiteral("--frame-log"), QString::fromStdString(samplePath)});
  EXPECT_EQ(p.out, file.out);

  // SIGTERM: a clean end, the capture complete, the end-of-load outputs.
  LoopbackServer server;
  Start({QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(server.Port()),
         QStringLiteral("--record"), Captures(), QStringLiteral("--values")});
  ASSERT_TRUE(server.WaitForClient());
  fx::KissWriter w;
  w.Frame(0, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{1000, 900, 810}.Fields()));
  server.Send(w.Bytes());
  // The test waits until a capture file exists and has bytes, so the frame was surely received
  // before the signal.
  ASSERT_TRUE(WaitFor(
      [&] { return !CaptureFiles().isEmpty() && QFile(CaptureFiles().first()).size() > 0; }));
  ::kill(static_cast<pid_t>(process_->Pid()), SIGTERM);
  const ProgramRun live = Finish();
  EXPECT_EQ(live.status, 0) << live.err;
  // 1000 × 0.005237 = 5.237 shows as 5.24 in the --values output.
  EXPECT_NE(live.out.find("Bus Current: 5.24\n"), std::string::npos) << live.out;
  EXPECT_NE(live.out.find("Sample: #1 / 1\n"), std::string::npos);
}

TEST_F(DecodeLive, AlarmsSayEachCrossingOfALimitAsItHappensAndForAFile) {
  // Only the channel 197 line sets limits. The line starting with # is a comment line.
  const std::string limits = dir_.Write("limits.ini", "# bus voltage\n197=6.4,6.8,8.4,8.6\n");
  // Bus voltage raw * 0.0089931: 8.09, 8.81 (red), 8.86, 8.27 (back), 8.54
  // (yellow), 8.09 (back).
  const int16_t raws[] = {900, 980, 985, 920, 950, 900};
  fx::KissWriter w;
  for (uint8_t k = 0; k < 6; ++k) {
    // The seconds are 0 to 5, so the four alarm lines carry :01, :03, :04 and :05.
    w.TimestampMs(fx::UtcMs(2024, 5, 17, 9, 41, k));
    w.Frame(0, fx::TelemetryFrame(k, 46, 240, fx::EpsPower{1000, raws[k], 810}.Fields()));
  }
  const std::string expected =
      "2024-05-17 09:41:01;197;8.813238;red\n"
      "2024-05-17 09:41:03;197;8.273652;nominal\n"
      "2024-05-17 09:41:04;197;8.543445;yellow\n"
      "2024-05-17 09:41:05;197;8.09379;nominal\n";

  LoopbackServer server;
  Start({QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(server.Port()),
         QStringLiteral("--limits"), QString::fromStdString(limits), QStringLiteral("--alarms")});
  ASSERT_TRUE(server.WaitForClient());
  const std::vector<uint8_t> all = w.Bytes();
  const auto middle = all.begin() + static_cast<long>(all.size() / 2);
  // The red crossing is in the first half, so its line must arrive before the rest is sent.
  server.Send({all.begin(), middle});
  // The red crossing is printed while the stream goes on.
  ASSERT_TRUE(WaitFor([&] { return process_->Process().bytesAvailable() > 0; }));
  EXPECT_EQ(process_->Process().readLine().toStdString(),
            expected.substr(0, expected.find('\n') + 1));
  server.Send({middle, all.end()});
  server.Client()->disconnectFromHost();
  const ProgramRun live = Finish();
  ASSERT_EQ(live.status, 0) << live.err;
  // The first line was already read, so only the three later crossings remain in live.out.
  EXPECT_EQ(live.out, expected.substr(expected.find('\n') + 1));

  const std::string capture = dir_.Write("pass.kss", w.Bytes());
  const ProgramRun file = Decode({QStringLiteral("--limits"), QString::fromStdString(limits),
                                  QStringLiteral("--alarms"), QString::fromStdString(capture)});
  EXPECT_EQ(file.status, 0);
  EXPECT_EQ(file.out, expected);
  // Without --limits nothing changes.
  EXPECT_EQ(Decode({QString::fromStdString(capture)}).out, "");
  EXPECT_EQ(Decode({QStringLiteral("--alarms"), QString::fromStdString(capture)}).status, 2);
}

TEST_F(DecodeLive, TelemetryFramesAreForwardedWithoutDelayingTheFrameLog) {
  support::HttpServer collector;
  LoopbackServer server;
  const QStringList station = {
      QStringLiteral("--callsign"), QStringLiteral("N0CALL"),
      QStringLiteral("--location"), QStringLiteral("49.73145,8.95564"),
      QStringLiteral("--norad"),    QStringLiteral("99999"),
      QStringLiteral("--forward"),  collector.Url("/api/telemetry/").toString()};
  fx::KissWriter w;
  w.TimestampMs(fx::UtcMs(2026, 12, 13, 4, 27, 53, 123));
  // KISS command 0x10 is data on port 1, which the request reports as tncPort 1.
  w.Frame(0x10, fx::TelemetryFrame(1, 46, 240, fx::EpsPower{1000, 900, 810}.Fields()));
  // Too short to carry the signature (the decoder takes it as telemetry from
  // the bytes the last frame left): not forwarded.
  w.Frame(0x10, std::vector<uint8_t>{0x82, 0xA0, 0xA4});
  Start(QStringList{QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(server.Port()),
                    QStringLiteral("--frame-log")} +
        station);
  ASSERT_TRUE(server.WaitForClient());
  server.Send(w.Bytes());
  // Only the full telemetry frame reaches the collector, since the short frame is not forwarded.
  ASSERT_TRUE(WaitFor([&] { return collector.requests.size() == 1; }));
  const QUrlQuery q(collector.requests[0].url);
  EXPECT_EQ(collector.requests[0].method, "POST");
  EXPECT_EQ(collector.requests[0].url.path(), QStringLiteral("/api/telemetry/"));
  // The KISS timestamp's milliseconds, 123, survive in the request's UTC timestamp.
  EXPECT_EQ(q.queryItemValue(QStringLiteral("timestamp")),
            QStringLiteral("2026-12-13T04:27:53.123Z"));
  EXPECT_EQ(q.queryItemValue(QStringLiteral("source")), QStringLiteral("N0CALL"));
  EXPECT_EQ(q.queryItemValue(QStringLiteral("tncPort")), QStringLiteral("1"));
  EXPECT_EQ(q.queryItemValue(QStringLiteral("latitude")), QStringLiteral("49.73145N"));
  const std::vector<uint8_t> sent =
      fx::TelemetryFrame(1, 46, 240, fx::EpsPower{1000, 900, 810}.Fields());
  // The frame parameter is the unescaped frame in upper-case hex.
  EXPECT_EQ(q.queryItemValue(QStringLiteral("frame")),
            QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sent.data()),
                                           static_cast<qsizetype>(sent.size()))
                                    .toHex()
                                    .toUpper()));
  ASSERT_TRUE(process_->Process().canReadLine());
  // The first frame's frame-log line is taken off so that the loop below starts at frame 2.
  process_->Process().readLine();  // frame 1's

  // A collector that takes 10 s to answer holds up no frame log line.
  collector.answer = [](const support::HttpRequest&) {
    return support::HttpAnswer{200, {}, 10000};
  };
  // Each new frame's line must appear within 1 s while the forward of frame 2 waits for the slow
  // collector.
  for (uint8_t k = 2; k <= 4; ++k) {
    fx::KissWriter one;
    one.Frame(0, fx::TelemetryFrame(k, 46, 240, fx::EpsPower{1000, 900, 810}.Fields()));
    server.Send(one.Bytes());
    ASSERT_TRUE(WaitFor([&] { return process_->Process().canReadLine(); }, 1000)) << int(k);
    EXPECT_TRUE(process_->Process().readLine().startsWith(QByteArray::number(k)));
  }
  ::kill(static_cast<pid_t>(process_->Pid()), SIGTERM);
  const ProgramRun live = Finish();
  EXPECT_EQ(live.status, 0);
  // 1 is frame 1, which was answered, and 3 is frames 2 to 4, still waiting when SIGTERM came.
  EXPECT_NE(live.err.find("forwarded 1, waiting 3, refused 0"), std::string::npos) << live.err;

  // The dry run prints the requests and sends nothing.
  LoopbackServer second;
  // The same station options, but with --forward-dry-run in place of --forward and no collector
  // answer awaited.
  Start(QStringList{QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(second.Port()),
                    QStringLiteral("--forward-dry-run")} +
        station);
  ASSERT_TRUE(second.WaitForClient());
  second.Send(w.Bytes());
  second.Client()->disconnectFromHost();
  const ProgramRun dry = Finish();
  EXPECT_EQ(dry.status, 0);
  // The dry run prints the request it would POST, with the query after the path.
  EXPECT_TRUE(QString::fromStdString(dry.out).startsWith(
      QStringLiteral("POST ") + collector.Url("/api/telemetry/").toString() + u'?'))
      << dry.out;
  // The count is checked after the dry run, so a request sent by it would show here as a third.
  EXPECT_EQ(collector.requests.size(), 2u);  // frame 1, and frame 2 held; none from the dry run
}

TEST_F(DecodeLive, ExitStatusSaysWhatWentWrong) {
  QTcpServer probe;
  // Binding port 0 takes a free port, and closing the listener leaves a port with nobody on it.
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 closed = probe.serverPort();
  probe.close();
  const struct {
    QStringList args;
    int status;
    const char* err;
  } cases[] = {
      {{QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(closed)},
       1,
       "could not connect to 127.0.0.1:"},
      {{QStringLiteral("--serial"), QStringLiteral("/dev/vorna3-no-such-tty")},
       1,
       "No such file or directory"},
      {{QStringLiteral("--connect"), QStringLiteral("8001")}, 2, "not a server as HOST:PORT"},
      {{QStringLiteral("--connect"), QStringLiteral("a:1"), QStringLiteral("x.kss")},
       2,
       "files and a live source"},
      {{QStringLiteral("--reconnect"), QStringLiteral("x.kss")}, 2, "needs a live source"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = Decode(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.join(u' ').toStdString();
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vorna3
