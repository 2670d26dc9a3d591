// vorna3-kiss-server run as a program, with clients on loopback: what a
// client receives, serving once or every client, and its command line.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTcpSocket>
#include <memory>

#include "support/capture_builder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace vorna3 {
namespace {

namespace fx = fixture;
using support::ProgramRun;
using support::RunningProgram;
using support::WaitFor;

// Runs the vorna3-kiss-server program on a capture written to a temporary folder and reads what
// loopback TCP clients receive. MakeCapture builds both the bytes the capture holds and the bytes
// expected without timestamp frames. Server starts the program on port 0 and reads the port it
// picked from its standard error, and Receive reads until the server closes the connection. The
// command line test expects status 2 with usage text for bad arguments and status 1 for a capture
// that cannot be read.
const std::string kServer = VORNA3_KISS_SERVER_EXE;

// Three data frames, each after a timestamp frame, with bytes to escape.
struct Capture {
  std::vector<uint8_t> all, dataOnly;
};
Capture MakeCapture() {
  fx::KissWriter all, dataOnly;
  // 0xC0 and 0xDB are the KISS frame end and escape bytes, so these frames come through whole only
  // if they are escaped.
  for (uint8_t c : {1, 0xC0, 0xDB}) {
    const std::vector<uint8_t> frame =
        fx::TelemetryFrame(c, 46, 240, fx::EpsPower{c, 900, 810}.Fields());
    // c % 60 keeps the seconds in range: 0xC0 (192) gives 12 and 0xDB (219) gives 39.
    all.TimestampMs(fx::UtcMs(2024, 5, 17, 9, 41, c % 60));
    all.Frame(0, frame);
    dataOnly.Frame(0, frame);
  }
  return {all.Bytes(), dataOnly.Bytes()};
}

// The server started on a free port, once it has said which.
class Server {
 public:
  explicit Server(const QStringList& args)
      : program_(kServer, QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                      QStringLiteral("--rate"), QStringLiteral("0")} +
                              args) {
    // Static, so the pattern is built once for every Server.
    static const QRegularExpression listening(QStringLiteral("on localhost:(\\d+)\\n"));
    WaitFor([&] {
      // Standard error is gathered in said_ because the line may arrive over more than one read.
      said_ += QString::fromUtf8(program_.Process().readAllStandardError());
      const QRegularExpressionMatch m = listening.match(said_);
      if (m.hasMatch()) port_ = m.captured(1).toUShort();
      // Stops once the port is known or the program has ended; in the second case port_ stays 0,
      // which the tests check before connecting.
      return port_ != 0 || program_.Process().state() == QProcess::NotRunning;
    });
  }
  quint16 Port() const { return port_; }
  RunningProgram& Program() { return program_; }

 private:
  RunningProgram program_;
  QString said_;
  quint16 port_ = 0;
};

// Connects, and reads until the server closes the connection.
std::vector<uint8_t> Receive(quint16 port) {
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, port);
  QByteArray got;
  const bool closed = WaitFor([&] {
    got += client.readAll();
    return client.state() == QAbstractSocket::UnconnectedState;
  });
  // One last read, for bytes that arrived together with the close.
  got += client.readAll();
  EXPECT_TRUE(closed) << "the server did not close the connection";
  return {got.begin(), got.end()};
}

class KissServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.IsValid());
    capture_ = dir_.QtPath() + QStringLiteral("/pass.kss");
    dir_.Write("pass.kss", kCapture.all);
  }
  const Capture kCapture = MakeCapture();
  support::TempDir dir_;
  QString capture_;
};

TEST_F(KissServer, ServesTheFirstClientOnceThenExits) {
  const struct {
    QStringList args;
    std::vector<uint8_t> expected;
  } cases[] = {
      {{}, kCapture.all},
      {{QStringLiteral("--no-timestamps")}, kCapture.dataOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(u' ').toStdString());
    Server server(c.args + QStringList{capture_});
    ASSERT_NE(server.Port(), 0);
    EXPECT_EQ(Receive(server.Port()), c.expected);
    // A client that reconnects finds nobody: the program has ended.
    const ProgramRun run = server.Program().Finish(5000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

TEST_F(KissServer, RepeatServesEveryClientTheWholeCapture) {
  Server server({QStringLiteral("--repeat"), capture_});
  ASSERT_NE(server.Port(), 0);
  EXPECT_EQ(Receive(server.Port()), kCapture.all);
  EXPECT_EQ(Receive(server.Port()), kCapture.all);
  // Still running after two clients: with --repeat the program does not exit after serving.
  EXPECT_EQ(server.Program().Process().state(), QProcess::Running);
}

TEST(KissServerCommandLine, HelpUsageErrorsAndUnreadableCapture) {
  const ProgramRun help = support::RunProgram(kServer, std::vector<std::string>{"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: vorna3-kiss-server ")) << help.out;
  EXPECT_NE(help.out.find("--repeat"), std::string::npos);
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 2},
      {{"--bogus", "x.kss"}, 2},
      {{"--port", "x", "x.kss"}, 2},
      {{"/nonexistent/vorna3.kss"}, 1},
  };
  for (const auto& c : cases) {
    const ProgramRun r = support::RunProgram(kServer, c.args);
    EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_TRUE(r.err.starts_with(c.status == 2 ? "usage: " : "vorna3-kiss-server: cannot read"))
        << r.err;
  }
}

}  // namespace
}  // namespace vorna3
