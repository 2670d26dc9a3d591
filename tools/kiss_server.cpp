// vorna3-kiss-server: serves a KISS capture on a TCP port, as a sound-card
// modem or SDR decoder serves the frames it hears, to try live reception
// without a radio.
//
//   vorna3-kiss-server [--port N] [--rate FRAMES_PER_SECOND] [--no-timestamps]
//                      [--loop] [--repeat] CAPTURE
//
// The first client gets the capture's frames from the start, each wrapped in
// its own FENDs, at the given rate (0: as fast as the client reads); when
// its connection ends the server exits, so a receiver that reconnects does
// not get the pass a second time. With --repeat the server keeps listening
// and every client gets the whole capture. With --loop a client gets the
// capture again and again. With --no-timestamps the capture's timestamp
// frames are left out, so that the receiver stamps frames with their arrival
// time. Whatever a client sends is read and thrown away.
#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include "support/capture_builder.h"

namespace {

constexpr char kFend = static_cast<char>(vorna3::fixture::kFend);
constexpr char kTimestamp = static_cast<char>(vorna3::fixture::kCommandTimestamp);

struct Options {
  quint16 port = 8001;
  double rate = 10;
  bool timestamps = true;
  bool loop = false;
  bool repeat = false;  // serve every client, not only the first
  QString capture;
};

std::vector<QByteArray> Frames(const QByteArray& bytes, bool timestamps) {
  std::vector<QByteArray> out;
  for (const QByteArray& f : bytes.split(kFend)) {
    if (f.isEmpty()) continue;
    if (!timestamps && f[0] == kTimestamp) continue;
    out.push_back(kFend + f + kFend);
  }
  return out;
}

// Sends one client the frames at the rate, a timestamp frame together with
// the frame after it.
class Feeder : public QObject {
 public:
  Feeder(QTcpSocket* socket, const std::vector<QByteArray>& frames, const Options& o)
      : QObject(socket), socket_(socket), frames_(frames), options_(o) {
    connect(socket_, &QTcpSocket::readyRead, this, [this] { socket_->readAll(); });
    connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
    connect(&timer_, &QTimer::timeout, this, &Feeder::Next);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
      if (options_.rate <= 0 && socket_->bytesToWrite() < (1 << 20)) Next();
    });
    if (options_.rate > 0)
      timer_.start(static_cast<int>(1000 / options_.rate));
    else
      Next();
  }

 private:
  void Next() {
    if (next_ >= frames_.size()) {
      if (!options_.loop) {
        timer_.stop();
        socket_->disconnectFromHost();
        return;
      }
      next_ = 0;
    }
    QByteArray chunk;
    bool timestamp = false;
    do {
      const QByteArray& f = frames_[next_++];
      timestamp = f.size() > 1 && f[1] == kTimestamp;
      chunk += f;
    } while (timestamp && next_ < frames_.size());
    if (options_.rate <= 0)
      while (next_ < frames_.size() && chunk.size() < 65536) chunk += frames_[next_++];
    socket_->write(chunk);
  }

  QTcpSocket* socket_;
  const std::vector<QByteArray>& frames_;
  Options options_;
  QTimer timer_;
  size_t next_ = 0;
};

constexpr char kUsage[] =
    "usage: vorna3-kiss-server [--port N] [--rate FRAMES_PER_SECOND] [--no-timestamps] "
    "[--loop] [--repeat] CAPTURE\n"
    "Serves CAPTURE's KISS frames on localhost:N (default 8001; 0: a free port) to\n"
    "the first client, RATE frames a second (default 10; 0: as fast as it reads),\n"
    "and exits when that client's connection ends.\n"
    "  --no-timestamps  leave out the capture's timestamp frames\n"
    "  --loop           send the capture again and again\n"
    "  --repeat         keep listening and serve every client the whole capture\n"
    "  --help           show this help\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options o;
  const QStringList args = QCoreApplication::arguments().mid(1);
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    bool ok = true;
    if (a == QLatin1String("--port") && i + 1 < args.size()) {
      o.port = static_cast<quint16>(args[++i].toUInt(&ok));
    } else if (a == QLatin1String("--rate") && i + 1 < args.size()) {
      o.rate = args[++i].toDouble(&ok);
    } else if (a == QLatin1String("--no-timestamps")) {
      o.timestamps = false;
    } else if (a == QLatin1String("--loop")) {
      o.loop = true;
    } else if (a == QLatin1String("--repeat")) {
      o.repeat = true;
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!a.startsWith(u'-') && o.capture.isEmpty()) {
      o.capture = a;
    } else {
      ok = false;
    }
    if (!ok) return Usage();
  }
  if (o.capture.isEmpty()) return Usage();
  QFile file(o.capture);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "vorna3-kiss-server: cannot read %s: %s\n", qPrintable(o.capture),
                 qPrintable(file.errorString()));
    return 1;
  }
  const std::vector<QByteArray> frames = Frames(file.readAll(), o.timestamps);
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, o.port)) {
    std::fprintf(stderr, "vorna3-kiss-server: cannot listen on port %u: %s\n", o.port,
                 qPrintable(server.errorString()));
    return 1;
  }
  std::fprintf(stderr, "vorna3-kiss-server: %zu frames on localhost:%u\n", frames.size(),
               server.serverPort());
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = server.nextPendingConnection()) {
      new Feeder(s, frames, o);
      if (!o.repeat) {
        // Served once: later clients are refused, and the end of this
        // connection ends the program.
        server.close();
        QObject::connect(s, &QTcpSocket::disconnected, &app, [] {
          std::fputs("vorna3-kiss-server: capture served\n", stderr);
          QCoreApplication::exit(0);
        });
        break;
      }
    }
  });
  return QCoreApplication::exec();
}
