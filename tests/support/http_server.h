// A small HTTP/1.1 server on a loopback port for tests: it keeps every
// request it gets and answers each as `answer` says.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <vector>

namespace vorna3::support {

// One request as parsed: method and target from the request line, and exactly Content-Length bytes
// of body.
struct HttpRequest {
  QByteArray method;
  QUrl url;  // the path and query as sent
  QByteArray body;
};

struct HttpAnswer {
  int status = 200;
  QByteArray body;
  int delayMs = 0;
};

class HttpServer : public QObject {
 public:
  explicit HttpServer(quint16 port = 0) { Listen(port); }
  bool Listen(quint16 port) {
    // UniqueConnection stops a second Listen, for example after Close, from connecting Accept
    // twice and so handling each connection twice.
    connect(&server_, &QTcpServer::newConnection, this, &HttpServer::Accept, Qt::UniqueConnection);
    return server_.listen(QHostAddress::LocalHost, port);
  }
  void Close() { server_.close(); }
  quint16 Port() const { return server_.serverPort(); }
  QUrl Url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path));
  }

  std::function<HttpAnswer(const HttpRequest&)> answer = [](const HttpRequest&) {
    return HttpAnswer{};
  };
  std::vector<HttpRequest> requests;

 private:
  void Accept() {
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      s->setParent(this);
      connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
      connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
  }
  void Read(QTcpSocket* s) {
    // Bytes are kept per socket until a whole request has come, since one read may hold part of a
    // request or several of them.
    QByteArray& in = pending_[s];
    in += s->readAll();
    for (;;) {
      const qsizetype end = in.indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> lines = in.left(end).split('\n');
      qsizetype length = 0;
      for (const QByteArray& l : lines)
        if (l.toLower().startsWith("content-length:")) length = l.mid(15).trimmed().toLongLong();
      // The body is not all there yet: the next readyRead calls Read again with the buffer
      // unchanged.
      if (in.size() < end + 4 + length) return;
      const QList<QByteArray> first = lines[0].trimmed().split(' ');
      HttpRequest r{first.value(0), QUrl(QString::fromLatin1(first.value(1))),
                    in.mid(end + 4, length)};
      in.remove(0, end + 4 + length);
      requests.push_back(r);
      const HttpAnswer a = answer(r);
      // The reason phrase is always "Status" whatever the code, and the connection is kept open.
      const QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) +
                               " Status\r\nContent-Length: " + QByteArray::number(a.body.size()) +
                               "\r\nConnection: keep-alive\r\n\r\n" + a.body;
      if (a.delayMs > 0)
        QTimer::singleShot(a.delayMs, s, [s, reply] { s->write(reply); });
      else
        s->write(reply);
    }
  }

  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> pending_;
};

}  // namespace vorna3::support
