// A KISS server on loopback for tests: it accepts every client and sends
// each what the test gives it, as a modem's KISS server would.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorna3::support {

class LoopbackServer {
 public:
  // Listens on a free port of 127.0.0.1.
  LoopbackServer();
  quint16 Port() const { return server_.serverPort(); }
  // Waits (at most five seconds) until `n` clients have connected.
  bool WaitForClient(size_t n = 1);
  // Client `i` in the order they came.
  QTcpSocket* Client(size_t i = 0) { return clients_.at(i); }
  // Sends `bytes` in pieces of `piece` bytes (0: all at once), each written
  // out before the next, and waits until they have all left.
  void Send(const std::vector<uint8_t>& bytes, size_t piece = 0, size_t client = 0);

 private:
  QTcpServer server_;
  std::vector<QTcpSocket*> clients_;
};

}  // namespace vorna3::support
