// The live source against real loopback servers and a real pseudo-terminal
// pair: what arrives in pieces of any size, lost connections, failures and
// floods. Every wait is bounded.
#include "live/live_source.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "live_fixtures.h"
#include "session/texts.h"
#include "sources/kiss_reader.h"
#include "support/capture_builder.h"
#include "support/decoder_fingerprint.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace vorna3 {
namespace {

namespace fx = fixture;
using namespace std::chrono_literals;
using support::LoopbackServer;
using support::WaitFor;

// Builds one frame-log line per frame in the half-open range [first, end), each ending in a
// newline, so two decoders can be compared frame by frame as plain text.
std::string FrameLog(const Decoder& d, FrameRange frames) {
  std::string out;
  for (size_t i = frames.first; i < frames.end; ++i) {
    AppendFrameLogLine(out, d, i);
    out += '\n';
  }
  return out;
}

// A loopback TCP target on `port`; every other LiveTarget field keeps its default.
LiveTarget Server(quint16 port) {
  LiveTarget t;
  t.host = QStringLiteral("127.0.0.1");
  t.port = port;
  return t;
}

// Every data frame announced by a timestamp frame of the stream, so that
// nothing is stamped on arrival: the result must equal a read of these very
// bytes as a file.
std::vector<uint8_t> AnnouncedStream() {
  fx::KissWriter w;
  // These two bytes come before any FEND, so the file reader and the live source must both skip
  // them before the first frame.
  w.Raw(std::vector<uint8_t>{0x11, 0x22});  // before the first FEND
  const auto pass = fx::BuildPass();
  // Each of the first 60 pass frames follows a millisecond timestamp frame of its own, so no
  // arrival time can enter the decoded result.
  for (size_t i = 0; i < 60; ++i) {
    w.TimestampMs(pass[i].receivedMs);
    w.Frame(0, pass[i].frame);
  }
  // The last frame is announced by a text timestamp. Its counter 0xDB and its one payload byte
  // 0xC0 both need escaping, and its payload is short.
  w.TimestampText("2024-05-17 09:45:00");
  w.Frame(0, fx::TelemetryFrame(0xDB, 46, 240, std::vector<uint8_t>{0xC0}));  // short, escaped
  return w.Bytes();
}

TEST(LiveSourceTest, PiecesOfAnySizeGiveTheFileReadOfTheSameBytes) {
  const std::vector<uint8_t> stream = AnnouncedStream();
  // The expected state comes from reading the same bytes as a file. The bytes are passed together
  // with the shared_ptr that holds them.
  auto kept = std::make_shared<std::vector<uint8_t>>(stream);
  Decoder file;
  ReadKissBytes(file, {*kept, kept});
  const std::string expected = support::Fingerprint(file);

  // Pieces of 1, 2 and 7 bytes split FENDs, escapes and timestamp frames across reads. 4096 sends
  // large blocks, and 0 sends the stream in one write.
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}, size_t{0}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    LoopbackServer server;
    Session s{QLocale::c()};
    LiveSource source(s, {});
    bool ended = false;
    QObject::connect(&source, &LiveSource::Ended, [&] { ended = true; });
    // With Reconnect::Never, the server's disconnect ends the source and raises Ended, which the
    // loop waits for before comparing.
    source.Connect(Server(server.Port()), LiveSource::Reconnect::Never);
    ASSERT_TRUE(server.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return source.IsConnected(); }));
    server.Send(stream, piece);
    // Send has already waited for its bytes to be written, so the whole stream leaves before the
    // disconnect.
    server.Client()->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    EXPECT_EQ(support::Fingerprint(s.decoder), expected);
  }
}

TEST(LiveSourceTest, ADisconnectMidFrameDropsOnlyThatFrameAndTheSourceReconnects) {
  support::TempDir dir;
  LoopbackServer server;
  Session s{QLocale::c()};
  LiveSource source(s, {dir.Path(), 15min});
  // A short reconnect delay keeps the wait for the second connection well inside WaitFor's bound.
  source.SetReconnectDelay(50);
  int lost = 0;
  QObject::connect(&source, &LiveSource::Lost, [&] { ++lost; });
  source.Connect(Server(server.Port()), LiveSource::Reconnect::AfterLoss);
  ASSERT_TRUE(server.WaitForClient());
  fx::KissWriter w;
  w.Frame(0, Eps(1));
  std::vector<uint8_t> first = w.Bytes();
  const std::vector<uint8_t> cut = Eps(2);
  // An opening FEND and the first 10 bytes of a second frame, with no closing FEND: a frame still
  // open when the abort below hits.
  first.push_back(0xC0);
  first.insert(first.end(), cut.begin(), cut.begin() + 10);  // broken off
  server.Send(first);
  ASSERT_TRUE(WaitFor([&] { return s.decoder.FrameTotal() == 1; }));
  // abort drops the connection at once, so the source sees a loss while the partial frame is still
  // held.
  server.Client()->abort();
  ASSERT_TRUE(WaitFor([&] { return lost == 1; }));
  EXPECT_TRUE(
      LiveStatusText(source.Status()).contains(QStringLiteral("connection lost, reconnecting…")))
      << LiveStatusText(source.Status()).toStdString();

  // The reconnect shows up as the server's second client, and the next frame is sent to that
  // client (index 1).
  ASSERT_TRUE(server.WaitForClient(2));
  ASSERT_TRUE(WaitFor([&] { return source.IsConnected(); }));
  fx::KissWriter again;
  again.Frame(0, Eps(3));
  server.Send(again.Bytes(), 0, 1);
  ASSERT_TRUE(WaitFor([&] { return s.decoder.FrameTotal() == 2; }));
  // Only the broken-off frame is counted. Frame 1 decoded before the loss and frame 3 after the
  // reconnect.
  EXPECT_EQ(source.Reception().Counts().droppedPartials, 1u);
  EXPECT_EQ(source.Reception().Counts().passes, 1u);  // back within the gap: the same pass
  EXPECT_TRUE(
      LiveStatusText(source.Status()).startsWith(QStringLiteral("connected to 127.0.0.1:")));
  EXPECT_TRUE(LiveStatusText(source.Status())
                  .endsWith(QStringLiteral(" — frames cut off or too long, dropped: 1")))
      << LiveStatusText(source.Status()).toStdString();
  source.Disconnect();
  // Disconnect closes the capture. Read back, its current load must give the same frame log as the
  // live session.
  Reread back(source.Reception().CapturePath());
  EXPECT_EQ(FrameLog(back.session.decoder, back.session.decoder.CurrentLoad()),
            FrameLog(s.decoder, s.decoder.CurrentLoad()));
}

TEST(LiveSourceTest, FailuresAreSaidAtOnce) {
  // A port nobody listens on, and a serial device that is not there or not
  // a serial port.
  QTcpServer probe;
  // Listening on port 0 takes a free port from the system. Closing it leaves a port where
  // connections are refused.
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 closed = probe.serverPort();
  probe.close();
  LiveTarget missing, notSerial;
  QString error;
  ASSERT_TRUE(ParseSerialTarget(QStringLiteral("/dev/vorna3-no-such-tty:4800"), missing, error));
  // /dev/null parses as a serial target but is not a terminal, so setting it up as a serial port
  // fails.
  ASSERT_TRUE(ParseSerialTarget(QStringLiteral("/dev/null"), notSerial, error));
  const struct {
    LiveTarget target;
    const char* reason;
  } cases[] = {
      {Server(closed), "Connection refused"},
      {missing, "No such file or directory"},
      {notSerial, "Inappropriate ioctl for device"},
  };
  for (const auto& c : cases) {
    Session s{QLocale::c()};
    LiveSource source(s, {});
    QString failure;
    QObject::connect(&source, &LiveSource::Failed, [&](const QString& r) { failure = r; });
    // Although AfterLoss is requested, a first connect that fails must report Failed within 3000
    // instead of retrying.
    source.Connect(c.target, LiveSource::Reconnect::AfterLoss);
    ASSERT_TRUE(WaitFor([&] { return !failure.isEmpty(); }, 3000)) << c.reason;
    EXPECT_TRUE(failure.startsWith(QStringLiteral("could not connect to ") + c.target.Describe()))
        << failure.toStdString();
    // The reasons are the system's error texts for a refused connection, a missing path and a
    // non-terminal device.
    EXPECT_TRUE(failure.contains(QLatin1String(c.reason))) << failure.toStdString();
    EXPECT_FALSE(source.IsReceiving());
  }
}

TEST(LiveSourceTest, TenMegabytesWithoutFendLeaveMemoryBoundedAndGoodFramesFollow) {
  LoopbackServer server;
  Session s{QLocale::c()};
  LiveSource source(s, {});
  source.Connect(Server(server.Port()), LiveSource::Reconnect::Never);
  ASSERT_TRUE(server.WaitForClient());
  // A FEND and a port byte open a frame. Then filler runs up to 10u << 20 = 10,485,760 bytes with
  // no closing FEND.
  std::vector<uint8_t> flood{0xC0, 0x00};
  flood.resize(10u << 20, 0x55);
  QTcpSocket* peer = server.Client();
  peer->write(reinterpret_cast<const char*>(flood.data()), static_cast<qint64>(flood.size()));
  fx::KissWriter good;
  for (uint8_t c = 1; c <= 5; ++c) good.Frame(0, Eps(c));
  peer->write(reinterpret_cast<const char*>(good.Bytes().data()),
              static_cast<qint64>(good.Bytes().size()));
  size_t largest = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        // Polls the bytes held for the open frame on every check and keeps the largest seen.
        largest = std::max(largest, source.Reception().HeldFrameBytes());
        return s.decoder.FrameTotal() == 5;
      },
      20000));
  // The held frame never grows past kMaxLiveFrame. The whole flood counts as one oversize frame,
  // and every byte except the opening FEND (10,485,759 bytes) counts as skipped.
  EXPECT_LE(largest, kMaxLiveFrame);
  EXPECT_EQ(source.Reception().Counts().oversizeFrames, 1u);
  EXPECT_EQ(source.Reception().Counts().skippedBytes, flood.size() - 1);
}

// A real pseudo-terminal pair: the test writes to one end, the source reads
// the other as a serial TNC.
TEST(LiveSourceTest, SerialTncThroughAPseudoTerminal) {
  const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
  // socat is needed to make the pseudo-terminal pair, so without it the test is skipped rather
  // than failed.
  if (socat.isEmpty()) GTEST_SKIP() << "socat is not installed";
  support::TempDir dir;
  const QString a = dir.QtFile(QStringLiteral("tnc")), b = dir.QtFile(QStringLiteral("peer"));
  // socat makes two raw pseudo-terminals without echo, linked at `a` and `b`. Bytes written to `b`
  // come out of `a`.
  support::RunningProgram pair(socat.toStdString(),
                               QStringList{QStringLiteral("pty,raw,echo=0,link=") + a,
                                           QStringLiteral("pty,raw,echo=0,link=") + b});
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(a) && QFile::exists(b); }));

  Session s{QLocale::c()};
  LiveSource source(s, {dir.File("captures"), 15min});
  QString ended;
  QObject::connect(&source, &LiveSource::Ended, [&](const QString& r) { ended = r; });
  LiveTarget target;
  QString error;
  ASSERT_TRUE(ParseSerialTarget(a + QStringLiteral(":9600"), target, error));
  source.Connect(target, LiveSource::Reconnect::Never);
  // The serial device is checked as connected right after Connect, with no wait.
  ASSERT_TRUE(source.IsConnected());

  QFile peer(b);
  ASSERT_TRUE(peer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  fx::KissWriter w;
  // Frame c carries raw current c*10. Frame 20 therefore carries 200, and channel 196's 20th value
  // is expected to be 200 × 0.005237.
  for (uint8_t c = 1; c <= 20; ++c) w.Frame(0, Eps(c, static_cast<int16_t>(c * 10)));
  peer.write(reinterpret_cast<const char*>(w.Bytes().data()),
             static_cast<qint64>(w.Bytes().size()));
  ASSERT_TRUE(WaitFor([&] { return s.decoder.FrameTotal() == 20; }));
  EXPECT_EQ(s.decoder.Store().Value(196, 20), 200 * 0.005237);

  // The other side goes away: the device is gone and the reception ends.
  peer.close();
  // Terminating socat removes the pseudo-terminals, so the source loses its device and emits Ended
  // with the reason.
  pair.Process().terminate();
  ASSERT_FALSE(pair.Finish(5000).timedOut);
  ASSERT_TRUE(WaitFor([&] { return !ended.isEmpty(); }));
  EXPECT_TRUE(ended.contains(QStringLiteral("the device is gone"))) << ended.toStdString();
  EXPECT_FALSE(source.Reception().InPass());  // the capture is closed
  // The closed capture, read back, holds all 20 frames.
  Reread back(source.Reception().CapturePath());
  EXPECT_EQ(back.session.decoder.FrameTotal(), 20u);
}

}  // namespace
}  // namespace vorna3
