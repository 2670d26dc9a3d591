/*
 * Test KISS server: it collects clients as they connect, and Send writes bytes to one of them
 * piece by piece, waiting until all have left.
 */
#include "support/loopback_server.h"

#include <QCoreApplication>
#include <algorithm>

#include "support/wait_for.h"

namespace vorna3::support {

LoopbackServer::LoopbackServer() {
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QTcpServer::newConnection, [this] {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      // LowDelayOption turns off Nagle's algorithm, so small writes are not held back to be
      // combined.
      s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      clients_.push_back(s);
    }
  });
}

bool LoopbackServer::WaitForClient(size_t n) {
  return WaitFor([&] { return clients_.size() >= n; });
}

void LoopbackServer::Send(const std::vector<uint8_t>& bytes, size_t piece, size_t client) {
  QTcpSocket* s = Client(client);
  if (piece == 0) piece = bytes.size();
  for (size_t at = 0; at < bytes.size(); at += piece) {
    s->write(reinterpret_cast<const char*>(bytes.data() + at),
             static_cast<qint64>(std::min(piece, bytes.size() - at)));
    s->flush();
    // For pieces under 64 bytes the event loop runs after each write, so the reader can see them
    // one at a time.
    if (piece < 64) QCoreApplication::processEvents();
  }
  WaitFor([s] { return s->bytesToWrite() == 0; });
}

}  // namespace vorna3::support
