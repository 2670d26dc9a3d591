// Live reception: the recorder and pass rules on their own, then the live
// source against real loopback servers, a real pseudo-terminal pair and the
// real vorna3-decode. Every wait is bounded.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>

#include "capture_builder.h"
#include "decoder_fingerprint.h"
#include "live/live_reception.h"
#include "live/live_source.h"
#include "session/texts.h"
#include "sources/kiss_reader.h"

namespace vorna3 {
namespace {

namespace fx = fixture;
using namespace std::chrono_literals;

// Runs the event loop until `done` holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  // Checks `done` before the clock, so a condition that holds at the deadline still counts. Each
  // round runs queued events for up to 20 ms, then sleeps 1 ms.
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A message-240 telemetry frame built from EpsPower, with raw current `current` and fixed values
// 900 and 810.
std::vector<uint8_t> Eps(uint8_t counter, int16_t current = 100) {
  return fx::TelemetryFrame(counter, 46, 240, fx::EpsPower{current, 900, 810}.Fields());
}

// One frame-log line per frame of the half-open range [first, end), each ending in a newline.
std::string FrameLog(const Decoder& d, FrameRange frames) {
  std::string out;
  for (size_t i = frames.first; i < frames.end; ++i) {
    AppendFrameLogLine(out, d, i);
    out += '\n';
  }
  return out;
}

// What a reader of the capture sees: the session as "Open Kissfile" leaves it.
struct Reread {
  explicit Reread(const std::string& capture) {
    // Opens the capture through OpenKissfile with a chooser that returns this one path, as if a
    // user had picked it.
    OpenKissfile(session, [&] { return std::optional(std::vector{capture}); });
  }
  Session session{QLocale::c()};
};

// The decoded state of the current load: frames with their field values,
// the buffer, the reception time and every history.
std::string LoadState(const Decoder& d) {
  // Starts with the frame log, then adds each frame's raw field values, buffer positions 1 through
  // kFrameBufferSize, the Rx text, and every channel's history values with their times. Two
  // decoders give equal strings only if all of these match.
  std::string s = FrameLog(d, d.CurrentLoad());
  for (size_t i = d.CurrentLoad().first; i < d.CurrentLoad().end; ++i)
    for (const FieldValue& v : d.Fields(i)) s += std::to_string(v.raw) + ",";
  for (int p = 1; p <= kFrameBufferSize; ++p) s += std::to_string(d.Buffer()[p]) + ".";
  s += d.State().Rx.Text().String() + "\n";
  for (const ChannelDef& c : kChannelTable)
    for (int k = 1; k <= d.Store().Count(c.number); ++k)
      s += std::to_string(d.Store().Value(c.number, k)) + d.Store().Time(c.number, k).String();
  return s;
}

constexpr std::chrono::system_clock::time_point kPassStart = std::chrono::system_clock::time_point(
    std::chrono::milliseconds(fx::UtcMs(2024, 5, 17, 9, 41, 23)));

// Both clocks advance by the same `after`. Wall time counts from kPassStart (2024-05-17 09:41:23
// UTC), and the steady clock counts from its epoch.
ArrivalTime At(std::chrono::seconds after) {
  return {kPassStart + after, std::chrono::steady_clock::time_point(after)};
}

// Views the vector's bytes as a span, with no copy.
std::span<const uint8_t> Bytes(const std::vector<uint8_t>& v) {
  return v;
}

class LiveReceptionTest : public ::testing::Test {
 protected:
  // Every capture of these tests is written under this temporary folder, so it must exist.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string Dir() const { return dir_.path().toStdString(); }
  QTemporaryDir dir_;
  Session s_{QLocale::c()};
};

TEST_F(LiveReceptionTest, StampsUnannouncedFramesAndRecordsWhatItDecodes) {
  // 15 minutes is the pass gap: a longer silence ends the pass and its capture.
  LiveReception r(s_, {Dir(), 15min});
  fx::KissWriter w;
  w.Frame(0, Eps(1));                                     // no timestamp: stamped on arrival
  w.TimestampMs(fx::UtcMs(2024, 5, 17, 9, 41, 30, 250));  // the stream's own
  w.Frame(0, Eps(0xC0, 0xDB));                            // escapes
  w.Frame(0, fx::TelemetryFrame(3, 46, 240, std::vector<uint8_t>{0x11}));  // short: older bytes
  w.Frame(0, Eps(4));
  const std::vector<uint8_t> stream = w.Bytes();
  // Cut right after a FESC, so that its partner comes in the next piece.
  size_t cut = 0;
  while (stream[cut] != 0xDB) ++cut;
  // The first piece ends on the first 0xDB byte, the escape introducer. Its partner byte arrives
  // only in the piece received at 2 s.
  r.Receive({stream.data(), cut + 1}, At(0s));
  r.Receive({stream.data() + cut + 1, stream.size() - cut - 1}, At(2s));
  r.EndPass();

  ASSERT_EQ(s_.decoder.FrameTotal(), 4u);
  EXPECT_EQ(r.Counts().telemetryFrames, 4u);
  EXPECT_EQ(r.Counts().frames, 4u);  // data frames; the stream's timestamp frame is not one
  // Frame 0 came before any timestamp frame, so it is stamped with its arrival at 09:41:23. Frame
  // 1 takes the stream's 09:41:30.250, shown to the second.
  EXPECT_EQ(s_.decoder.Time(s_.decoder.Frame(0).time).View(), "2024-05-17 09:41:23");
  EXPECT_EQ(s_.decoder.Time(s_.decoder.Frame(1).time).View(), "2024-05-17 09:41:30");
  // A data frame after a data frame, with no timestamp frame between, is
  // stamped again on arrival.
  EXPECT_EQ(s_.decoder.Time(s_.decoder.Frame(2).time).View(), "2024-05-17 09:41:25");
  // Frames 2 and 3 both complete in the second piece, received at At(2s), so both read 09:41:23 +
  // 2 s = 09:41:25.
  EXPECT_EQ(s_.decoder.Time(s_.decoder.Frame(3).time).View(), "2024-05-17 09:41:25");
  // The capture is named after the pass start, 2024-05-17 09:41:23, inside the given folder.
  EXPECT_EQ(r.CapturePath(), Dir() + "/VORNA3_20240517_094123.kss");
  EXPECT_EQ(s_.InputPath(), r.CapturePath());
  EXPECT_EQ(s_.SelectedChannel(), 197);

  // The capture: each data frame after a timestamp frame, one of its
  // arrival time where the stream sent none.
  const std::string capture = ReadAll(r.CapturePath());
  fx::KissWriter stamp;
  stamp.TimestampMs(fx::UtcMs(2024, 5, 17, 9, 41, 23));
  const std::string stampBytes(stamp.Bytes().begin(), stamp.Bytes().end());
  // The capture opens with a timestamp frame for the arrival of frame 0, followed by the FEND that
  // opens frame 0 itself.
  EXPECT_TRUE(capture.starts_with(stampBytes + "\xC0"));
  // Read back, it gives exactly what the pass showed.
  Reread back(r.CapturePath());
  EXPECT_EQ(LoadState(back.session.decoder), LoadState(s_.decoder));
  // Beyond the current load, the full fingerprint compares the whole decoder state.
  EXPECT_EQ(fx::Fingerprint(back.session.decoder), fx::Fingerprint(s_.decoder));
}

TEST_F(LiveReceptionTest, AGapEndsThePassAndTheNextFrameStartsANewOne) {
  LiveReception r(s_, {Dir(), 15min});
  int started = 0;
  r.onPassStart = [&] { ++started; };
  fx::KissWriter first;
  for (uint8_t c = 1; c <= 3; ++c) first.Frame(0, Eps(c));
  r.Receive(Bytes(first.Bytes()), At(0s));
  // The second copy arrives at 14 min, within the 15-minute gap, so channel 197's history holds 3
  // + 3 = 6 values.
  r.Receive(Bytes(first.Bytes()), At(14min));  // within the gap: the same pass
  EXPECT_EQ(s_.decoder.Store().Count(197), 6);
  // The last frames came at 14 min, so at 29 min the silence is exactly 15 min and the pass stays
  // open. One second more closes it.
  r.Tick(At(29min));  // 15 minutes exactly: still open
  EXPECT_TRUE(r.InPass());
  r.Tick(At(29min + 1s));  // the gap is over: the capture is complete
  EXPECT_FALSE(r.InPass());
  const std::string firstCapture = r.CapturePath();
  const std::string firstBytes = ReadAll(firstCapture);

  fx::KissWriter second;
  second.Frame(0, fx::TelemetryFrame(9, 46, 240, std::vector<uint8_t>{0x22}));  // short
  second.Frame(0, Eps(10));
  // Frames at 95 min start the second pass. 09:41:23 + 95 min = 11:16:23, which gives
  // VORNA3_20240517_111623.kss.
  r.Receive(Bytes(second.Bytes()), At(95min));
  r.EndPass();
  EXPECT_EQ(started, 2);
  EXPECT_EQ(r.Counts().passes, 2u);
  EXPECT_EQ(r.CapturePath(), Dir() + "/VORNA3_20240517_111623.kss");
  EXPECT_EQ(ReadAll(firstCapture), firstBytes);  // the first capture is left alone
  // A new load: new histories, numbered from 1, and decoded as a fresh window
  // reads the capture (no bytes of the last pass in the buffer).
  EXPECT_EQ(s_.decoder.Store().Count(197), 2);
  // The first frame of the new load is numbered 1 again, not after the six frames of the first
  // pass.
  EXPECT_EQ(s_.decoder.Frame(s_.decoder.CurrentLoad().first).number, 1u);
  Reread back(r.CapturePath());
  EXPECT_EQ(LoadState(back.session.decoder), LoadState(s_.decoder));
}

TEST_F(LiveReceptionTest, CapturesNeverOverwriteAndFailuresAreSaid) {
  fx::KissWriter w;
  w.Frame(0, Eps(1));
  // A file already holds the name the first pass would take, with content the reception must not
  // touch.
  QFile existing(QString::fromStdString(Dir() + "/VORNA3_20240517_094123.kss"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("mine");
  existing.close();
  {
    LiveReception r(s_, {Dir(), 15min});
    r.Receive(Bytes(w.Bytes()), At(0s));
    // The name is taken, so the capture gets the suffix _1 instead of replacing the existing file.
    EXPECT_EQ(r.CapturePath(), Dir() + "/VORNA3_20240517_094123_1.kss");
  }
  EXPECT_EQ(ReadAll(Dir() + "/VORNA3_20240517_094123.kss"), "mine");

  // A folder that cannot be made: decoding goes on, and the reason is kept.
  Session other{QLocale::c()};
  // The folder lies under an existing regular file, so it cannot be created. Decoding must still
  // go on without a capture.
  LiveReception r(other, {Dir() + "/VORNA3_20240517_094123.kss/sub", 15min});
  r.Receive(Bytes(w.Bytes()), At(0s));
  EXPECT_EQ(other.decoder.FrameTotal(), 1u);
  EXPECT_NE(r.CaptureError().find("could not be created"), std::string::npos) << r.CaptureError();
  EXPECT_EQ(other.InputPath(), "");
}

TEST_F(LiveReceptionTest, ABrokenOffFrameIsDroppedAndCounted) {
  LiveReception r(s_, {Dir(), 15min});
  fx::KissWriter w;
  w.Frame(0, Eps(1));
  std::vector<uint8_t> bytes = w.Bytes();
  // A FEND, port byte 0x00 and two more bytes, then the data ends: a frame that never closes.
  bytes.insert(bytes.end(), {0xC0, 0x00, 0x82, 0xA0});  // a frame the end cuts off
  r.Receive(bytes, At(0s));
  // Losing the connection discards the open partial frame and counts it once.
  r.ConnectionLost();
  fx::KissWriter after;
  after.Frame(0, Eps(2));
  // The second frame is sent without its opening FEND. Its bytes come before any FEND, so they are
  // skipped and do not make a frame.
  r.Receive({after.Bytes().data() + 1, after.Bytes().size() - 1}, At(5s));  // no opening FEND
  std::vector<uint8_t> again = after.Bytes();
  // The full frame, with its FEND, decodes as the second frame.
  r.Receive(again, At(6s));
  r.EndPass();
  EXPECT_EQ(r.Counts().droppedPartials, 1u);
  EXPECT_EQ(s_.decoder.FrameTotal(), 2u);  // the piece before the first FEND is not a frame
  Reread back(r.CapturePath());
  EXPECT_EQ(LoadState(back.session.decoder), LoadState(s_.decoder));
}

// A KISS server on loopback that sends what a test gives it.
class TestServer {
 public:
  TestServer() {
    // Port 0 lets the system pick a free loopback port, which Port reports.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        // LowDelayOption turns off Nagle's algorithm, so small writes leave as they are made
        // instead of being batched.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        clients_.push_back(s);
      }
    });
  }
  quint16 Port() const { return server_.serverPort(); }
  // Waits, within WaitFor's bound, until at least `n` clients have been accepted. Reconnects add
  // clients in arrival order.
  bool WaitForClient(size_t n = 1) {
    return WaitFor([&] { return clients_.size() >= n; });
  }
  QTcpSocket* Client(size_t i = 0) { return clients_.at(i); }
  // Sends `bytes` in pieces of `piece` bytes (0: all at once), each written
  // out before the next.
  void Send(const std::vector<uint8_t>& bytes, size_t piece = 0, size_t client = 0) {
    QTcpSocket* s = Client(client);
    // A piece of 0 becomes the whole buffer, so everything goes in one write.
    if (piece == 0) piece = bytes.size();
    for (size_t at = 0; at < bytes.size(); at += piece) {
      s->write(reinterpret_cast<const char*>(bytes.data() + at),
               static_cast<qint64>(std::min(piece, bytes.size() - at)));
      s->flush();
      // For pieces under 64 bytes, events run after each write so the pieces tend to reach the
      // reader as separate reads.
      if (piece < 64) QCoreApplication::processEvents();
    }
    // Waits until the socket has nothing left to write. A timeout here is not reported.
    WaitFor([s] { return s->bytesToWrite() == 0; });
  }
  QTcpServer server_;
  std::vector<QTcpSocket*> clients_;
};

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
  // Two bytes before the first FEND, which every reader must skip.
  w.Raw(std::vector<uint8_t>{0x11, 0x22});  // before the first FEND
  const auto pass = fx::BuildPass();
  // Each of the first 60 pass frames is announced by its own millisecond timestamp frame.
  for (size_t i = 0; i < 60; ++i) {
    w.TimestampMs(pass[i].receivedMs);
    w.Frame(0, pass[i].frame);
  }
  w.TimestampText("2024-05-17 09:45:00");
  // This counter and payload byte both need escaping. The frame is short and is announced by a
  // text timestamp.
  w.Frame(0, fx::TelemetryFrame(0xDB, 46, 240, std::vector<uint8_t>{0xC0}));  // short, escaped
  return w.Bytes();
}

TEST(LiveSourceTest, PiecesOfAnySizeGiveTheFileReadOfTheSameBytes) {
  const std::vector<uint8_t> stream = AnnouncedStream();
  auto kept = std::make_shared<std::vector<uint8_t>>(stream);
  Decoder file;
  // The reference is a file read of the very same bytes, passed with the shared_ptr that holds
  // them.
  ReadKissBytes(file, {*kept, kept});
  const std::string expected = fx::Fingerprint(file);

  // Sizes 1, 2 and 7 split escapes, FENDs and timestamp frames across reads. 4096 sends blocks,
  // and 0 sends one write.
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}, size_t{0}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    TestServer server;
    Session s{QLocale::c()};
    LiveSource source(s, {});
    bool ended = false;
    QObject::connect(&source, &LiveSource::Ended, [&] { ended = true; });
    source.Connect(Server(server.Port()), LiveSource::Reconnect::Never);
    ASSERT_TRUE(server.WaitForClient());
    ASSERT_TRUE(WaitFor([&] { return source.IsConnected(); }));
    server.Send(stream, piece);
    // The disconnect ends the source (Reconnect::Never), and the test waits for Ended before
    // comparing fingerprints.
    server.Client()->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    EXPECT_EQ(fx::Fingerprint(s.decoder), expected);
  }
}

TEST(LiveSourceTest, ADisconnectMidFrameDropsOnlyThatFrameAndTheSourceReconnects) {
  QTemporaryDir dir;
  TestServer server;
  Session s{QLocale::c()};
  LiveSource source(s, {dir.path().toStdString(), 15min});
  // A short reconnect delay keeps the second connection within the wait below.
  source.SetReconnectDelay(50);
  int lost = 0;
  QObject::connect(&source, &LiveSource::Lost, [&] { ++lost; });
  source.Connect(Server(server.Port()), LiveSource::Reconnect::AfterLoss);
  ASSERT_TRUE(server.WaitForClient());
  fx::KissWriter w;
  w.Frame(0, Eps(1));
  std::vector<uint8_t> first = w.Bytes();
  const std::vector<uint8_t> cut = Eps(2);
  // A FEND and the first 10 bytes of frame 2, never closed: the abort breaks this frame off.
  first.push_back(0xC0);
  first.insert(first.end(), cut.begin(), cut.begin() + 10);  // broken off
  server.Send(first);
  ASSERT_TRUE(WaitFor([&] { return s.decoder.FrameTotal() == 1; }));
  // abort closes at once, so the partial frame is still held when the loss is seen.
  server.Client()->abort();
  ASSERT_TRUE(WaitFor([&] { return lost == 1; }));
  EXPECT_TRUE(
      LiveStatusText(source.Status()).contains(QStringLiteral("connection lost, reconnecting…")))
      << LiveStatusText(source.Status()).toStdString();

  // The reconnect is the server's second client, which the next Send targets with index 1.
  ASSERT_TRUE(server.WaitForClient(2));
  ASSERT_TRUE(WaitFor([&] { return source.IsConnected(); }));
  fx::KissWriter again;
  again.Frame(0, Eps(3));
  server.Send(again.Bytes(), 0, 1);
  ASSERT_TRUE(WaitFor([&] { return s.decoder.FrameTotal() == 2; }));
  EXPECT_EQ(source.Reception().Counts().droppedPartials, 1u);
  // The reconnect came back well within 15 minutes, so the pass and its capture go on.
  EXPECT_EQ(source.Reception().Counts().passes, 1u);  // back within the gap: the same pass
  EXPECT_TRUE(
      LiveStatusText(source.Status()).startsWith(QStringLiteral("connected to 127.0.0.1:")));
  EXPECT_TRUE(LiveStatusText(source.Status())
                  .endsWith(QStringLiteral(" — frames cut off or too long, dropped: 1")))
      << LiveStatusText(source.Status()).toStdString();
  source.Disconnect();
  // After Disconnect closes the capture, its current load must read back with the same frame log.
  Reread back(source.Reception().CapturePath());
  EXPECT_EQ(FrameLog(back.session.decoder, back.session.decoder.CurrentLoad()),
            FrameLog(s.decoder, s.decoder.CurrentLoad()));
}

TEST(LiveSourceTest, FailuresAreSaidAtOnce) {
  // A port nobody listens on, and a serial device that is not there or not
  // a serial port.
  QTcpServer probe;
  // Takes a free port and closes it, leaving one where connections are refused.
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 closed = probe.serverPort();
  probe.close();
  LiveTarget missing, notSerial;
  QString error;
  ASSERT_TRUE(ParseSerialTarget(QStringLiteral("/dev/vorna3-no-such-tty:4800"), missing, error));
  // /dev/null parses as a serial target but is not a terminal.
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
    // Even with AfterLoss, a failed first connect is reported through Failed instead of being
    // retried.
    source.Connect(c.target, LiveSource::Reconnect::AfterLoss);
    ASSERT_TRUE(WaitFor([&] { return !failure.isEmpty(); }, 3000)) << c.reason;
    EXPECT_TRUE(failure.startsWith(QStringLiteral("could not connect to ") + c.target.Describe()))
        << failure.toStdString();
    EXPECT_TRUE(failure.contains(QLatin1String(c.reason))) << failure.toStdString();
    // After a failure the source is not receiving.
    EXPECT_FALSE(source.IsReceiving());
  }
}

TEST(LiveSourceTest, TenMegabytesWithoutFendLeaveMemoryBoundedAndGoodFramesFollow) {
  TestServer server;
  Session s{QLocale::c()};
  LiveSource source(s, {});
  source.Connect(Server(server.Port()), LiveSource::Reconnect::Never);
  ASSERT_TRUE(server.WaitForClient());
  std::vector<uint8_t> flood{0xC0, 0x00};
  // A FEND and port byte, then filler to 10,485,760 bytes with no closing FEND.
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
        // Samples the bytes held for the open frame on each poll and keeps the maximum.
        largest = std::max(largest, source.Reception().HeldFrameBytes());
        return s.decoder.FrameTotal() == 5;
      },
      20000));
  EXPECT_LE(largest, kMaxLiveFrame);
  EXPECT_EQ(source.Reception().Counts().oversizeFrames, 1u);
  // The whole flood is one oversize frame. Every byte except its opening FEND, 10,485,759 in all,
  // is skipped.
  EXPECT_EQ(source.Reception().Counts().skippedBytes, flood.size() - 1);
}

// A real pseudo-terminal pair: the test writes to one end, the source reads
// the other as a serial TNC.
TEST(LiveSourceTest, SerialTncThroughAPseudoTerminal) {
  const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
  if (socat.isEmpty()) GTEST_SKIP() << "socat is not installed";
  QTemporaryDir dir;
  const QString a = dir.path() + QStringLiteral("/tnc"), b = dir.path() + QStringLiteral("/peer");
  QProcess pair;
  // socat makes two raw, echo-free pseudo-terminals linked at `a` and `b`, which the test waits
  // for.
  pair.start(socat, {QStringLiteral("pty,raw,echo=0,link=") + a,
                     QStringLiteral("pty,raw,echo=0,link=") + b});
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(a) && QFile::exists(b); }));

  Session s{QLocale::c()};
  LiveSource source(s, {dir.path().toStdString() + "/captures", 15min});
  QString ended;
  QObject::connect(&source, &LiveSource::Ended, [&](const QString& r) { ended = r; });
  LiveTarget target;
  QString error;
  ASSERT_TRUE(ParseSerialTarget(a + QStringLiteral(":9600"), target, error));
  source.Connect(target, LiveSource::Reconnect::Never);
  // The serial open is checked right after Connect, without waiting.
  ASSERT_TRUE(source.IsConnected());

  QFile peer(b);
  ASSERT_TRUE(peer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
  fx::KissWriter w;
  // Frame c carries raw current c*10, so frame 20 carries 200 and is expected as 200 × 0.005237 on
  // channel 196.
  for (uint8_t c = 1; c <= 20; ++c) w.Frame(0, Eps(c, static_cast<int16_t>(c * 10)));
  peer.write(reinterpret_cast<const char*>(w.Bytes().data()),
             static_cast<qint64>(w.Bytes().size()));
  ASSERT_TRUE(WaitFor([&] { return s.decoder.FrameTotal() == 20; }));
  EXPECT_EQ(s.decoder.Store().Value(196, 20), 200 * 0.005237);

  // The other side goes away: the device is gone and the reception ends.
  peer.close();
  // Ending socat removes the pseudo-terminals, so the source loses the device and ends with that
  // reason.
  pair.terminate();
  ASSERT_TRUE(pair.waitForFinished(5000));
  ASSERT_TRUE(WaitFor([&] { return !ended.isEmpty(); }));
  EXPECT_TRUE(ended.contains(QStringLiteral("the device is gone"))) << ended.toStdString();
  EXPECT_FALSE(source.Reception().InPass());  // the capture is closed
  Reread back(source.Reception().CapturePath());
  EXPECT_EQ(back.session.decoder.FrameTotal(), 20u);
}

// The real vorna3-decode against a loopback server.
struct DecodeRun {
  int status = -1;
  QByteArray out, err;
};

class DecodeLive : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // Starts the program asynchronously, so a test can feed its server while the program runs.
  void Start(const QStringList& args) {
    process_.start(QStringLiteral(VORNA3_DECODE_EXE), args);
    ASSERT_TRUE(process_.waitForStarted(5000));
  }
  DecodeRun Finish() {
    DecodeRun r;
    // Waits up to 10 s for a normal exit while running events, then kills the program. A crash or
    // kill gives status -1.
    if (!WaitFor([&] { return process_.state() == QProcess::NotRunning; }, 10000)) process_.kill();
    process_.waitForFinished(2000);
    r.status = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    r.out = process_.readAllStandardOutput();
    r.err = process_.readAllStandardError();
    return r;
  }
  // Runs the program to completion (up to 10 s) with no server involved and collects its exit code
  // and output.
  static DecodeRun Decode(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VORNA3_DECODE_EXE), args);
    p.waitForFinished(10000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
  }
  QString Captures() const { return dir_.path() + QStringLiteral("/captures"); }
  QStringList CaptureFiles() const {
    QStringList out;
    // Full paths of the regular files in the captures folder.
    for (const QString& f : QDir(Captures()).entryList(QDir::Files)) out << Captures() + u'/' + f;
    return out;
  }
  QTemporaryDir dir_;
  QProcess process_;
};

TEST_F(DecodeLive, PrintsFramesAsTheyComeAndTheCaptureReadsBackTheSame) {
  TestServer server;
  Start({QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(server.Port()),
         QStringLiteral("--frame-log"), QStringLiteral("--census"), QStringLiteral("--record"),
         Captures()});
  ASSERT_TRUE(server.WaitForClient());
  fx::KissWriter w;
  // The whole built pass goes out with no timestamps, so every frame is stamped on arrival.
  for (const fx::PassEvent& e : fx::BuildPass()) w.Frame(0, e.frame);  // no timestamps
  const std::vector<uint8_t> all = w.Bytes();
  const size_t half = all.size() / 2;
  // Only the first half is sent while the connection stays open, so output must appear before the
  // stream ends.
  server.Send({all.begin(), all.begin() + static_cast<long>(half)});
  // The first frames are printed while the stream goes on.
  ASSERT_TRUE(WaitFor([&] { return process_.bytesAvailable() > 0; }));
  // readLine takes the first printed line, so what Finish later reads is everything after it.
  EXPECT_TRUE(process_.readLine().startsWith("1    | "));
  server.Send({all.begin() + static_cast<long>(half), all.end()});
  server.Client()->disconnectFromHost();
  DecodeRun live = Finish();
  ASSERT_EQ(live.status, 0) << live.err.toStdString();
  ASSERT_EQ(CaptureFiles().size(), 1);

  const DecodeRun file =
      Decode({QStringLiteral("--frame-log"), QStringLiteral("--census"), CaptureFiles().first()});
  ASSERT_EQ(file.status, 0);
  // The first line of the file decode plus the rest of the live output must equal the file output,
  // frame log and census alike.
  const QByteArray printedFirst = file.out.left(file.out.indexOf('\n') + 1);
  EXPECT_EQ(printedFirst + live.out, file.out);
}

TEST_F(DecodeLive, StandardInputAndSignalsEndCleanly) {
  // Standard input: the stream ends with the input.
  QProcess p;
  // "-" reads standard input, and closing the write channel ends the stream and the program.
  p.start(QStringLiteral(VORNA3_DECODE_EXE), {QStringLiteral("--frame-log"), QStringLiteral("-")});
  ASSERT_TRUE(p.waitForStarted(5000));
  QFile sample(QStringLiteral(VORNA3_SAMPLES_DIR "/pass.kss"));
  ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
  p.write(sample.readAll());
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 0);
  const DecodeRun file = Decode({QStringLiteral("--frame-log"), sample.fileName()});
  // Reading from standard input must print the same frame log as reading the sample as a file.
  EXPECT_EQ(p.readAllStandardOutput(), file.out);

  // SIGTERM: a clean end, the capture complete, the end-of-load outputs.
  TestServer server;
  Start({QStringLiteral("--connect"), QStringLiteral("127.0.0.1:%1").arg(server.Port()),
         QStringLiteral("--record"), Captures(), QStringLiteral("--values")});
  ASSERT_TRUE(server.WaitForClient());
  fx::KissWriter w;
  w.Frame(0, Eps(1, 1000));
  server.Send(w.Bytes());
  // A non-empty capture file shows the frame was received and recorded before the signal is sent.
  ASSERT_TRUE(WaitFor(
      [&] { return !CaptureFiles().isEmpty() && QFile(CaptureFiles().first()).size() > 0; }));
  ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
  const DecodeRun live = Finish();
  EXPECT_EQ(live.status, 0) << live.err.toStdString();
  // Raw current 1000 is printed as 5.24, which matches 1000 × 0.005237 = 5.237 shown to two
  // places.
  EXPECT_TRUE(live.out.contains("Bus Current: 5.24\n")) << live.out.toStdString();
  EXPECT_TRUE(live.out.contains("Sample: #1 / 1\n"));
}

TEST_F(DecodeLive, ExitStatusSaysWhatWentWrong) {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  // A free port, closed again, so a connect to it is refused.
  const quint16 closed = probe.serverPort();
  probe.close();
  // Exit status 1 is expected for a source that cannot be opened, and 2 for arguments that are
  // rejected.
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
    // Each case runs to completion. Both the exit status and a piece of the error text must match.
    const DecodeRun r = Decode(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.join(u' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
  }
}

}  // namespace
}  // namespace vorna3

int main(int argc, char** argv) {
  // The QCoreApplication must exist before the tests run, because sockets, QProcess and WaitFor's
  // event processing need it.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
