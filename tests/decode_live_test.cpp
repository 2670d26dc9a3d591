// The real vorna3-decode following a loopback KISS server and standard
// input: lines as frames come, the capture it records, signals and the exit
// status. Every wait is bounded.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <memory>

#include "support/capture_builder.h"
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
  for (const fx::PassEvent& e : fx::BuildPass()) w.Frame(0, e.frame);  // no timestamps
  const std::vector<uint8_t> all = w.Bytes();
  const size_t half = all.size() / 2;
  server.Send({all.begin(), all.begin() + static_cast<long>(half)});
  // The first frames are printed while the stream goes on.
  ASSERT_TRUE(WaitFor([&] { return process_->Process().bytesAvailable() > 0; }));
  EXPECT_TRUE(process_->Process().readLine().startsWith("1    | "));
  server.Send({all.begin() + static_cast<long>(half), all.end()});
  server.Client()->disconnectFromHost();
  ProgramRun live = Finish();
  ASSERT_EQ(live.status, 0) << live.err;
  ASSERT_EQ(CaptureFiles().size(), 1);

  const ProgramRun file =
      Decode({QStringLiteral("--frame-log"), QStringLiteral("--census"), CaptureFiles().first()});
  ASSERT_EQ(file.status, 0);
  const std::string printedFirst = file.out.substr(0, file.out.find('\n') + 1);
  EXPECT_EQ(printedFirst + live.out, file.out);
}

TEST_F(DecodeLive, StandardInputAndSignalsEndCleanly) {
  // Standard input: the stream ends with the input.
  const std::string samplePath = VORNA3_SAMPLES_DIR "/pass.kss";
  const std::string sample = support::ReadFile(samplePath);
  ASSERT_FALSE(sample.empty());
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
  ASSERT_TRUE(WaitFor(
      [&] { return !CaptureFiles().isEmpty() && QFile(CaptureFiles().first()).size() > 0; }));
  ::kill(static_cast<pid_t>(process_->Pid()), SIGTERM);
  const ProgramRun live = Finish();
  EXPECT_EQ(live.status, 0) << live.err;
  EXPECT_NE(live.out.find("Bus Current: 5.24\n"), std::string::npos) << live.out;
  EXPECT_NE(live.out.find("Sample: #1 / 1\n"), std::string::npos);
}

TEST_F(DecodeLive, ExitStatusSaysWhatWentWrong) {
  QTcpServer probe;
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
