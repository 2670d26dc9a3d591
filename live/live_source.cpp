/*
 * Connects live reception to a TCP socket, a serial port or standard input and feeds what they
 * deliver to LiveReception in slices of at most kSliceBytes, each read in its own event-loop turn
 * through ScheduleRead and ReadSlice. Open makes the device for the target; OnOpened, OnError and
 * OnClosed move state_ between connecting, connected and lost, and RetryOrStop either restarts
 * Open from retryTimer_ or ends the reception and its pass. gapTimer_ ticks the reception once a
 * second while receiving.
 */
#include "live/live_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSerialPort>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <cerrno>
#include <cstring>

namespace vorna3 {

QString LiveTarget::Describe() const {
  switch (kind) {
    case Kind::KissServer:
      // A host with a colon is bracketed: host ::1 with port 8001 gives [::1]:8001.
      return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
    case Kind::SerialTnc:
      return QStringLiteral("%1 at %2 Bd").arg(device).arg(baud);
    case Kind::StandardInput:
      return QStringLiteral("standard input");
  }
  return {};
}

bool ParseServerTarget(const QString& text, LiveTarget& out, QString& error) {
  // The last colon splits host from port, so "[::1]:8001" gives host "::1" and port 8001; ":8001"
  // (colon at 0) and text with no colon both leave the host empty and fail.
  const qsizetype colon = text.lastIndexOf(u':');
  QString host = colon > 0 ? text.left(colon) : QString();
  if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
  bool ok = false;
  const uint port = colon > 0 ? text.mid(colon + 1).toUInt(&ok) : 0;
  // toUInt fails on anything but digits; port 0 and ports above 65535 are refused, and `out` is
  // only written on success.
  if (host.isEmpty() || !ok || port == 0 || port > 65535) {
    error = QStringLiteral("not a server as HOST:PORT: %1").arg(text);
    return false;
  }
  out.kind = LiveTarget::Kind::KissServer;
  out.host = host;
  out.port = static_cast<quint16>(port);
  return true;
}

bool ParseSerialTarget(const QString& text, LiveTarget& out, QString& error) {
  QString device = text;
  qint32 baud = 9600;
  const qsizetype colon = text.lastIndexOf(u':');
  // The part after the last colon is taken as a speed only if it parses as a number:
  // "/dev/ttyUSB0:115200" gives that device at 115200 Bd, while a non-numeric suffix stays in the
  // device name at 9600 Bd.
  if (colon > 0) {
    bool ok = false;
    const int speed = text.mid(colon + 1).toInt(&ok);
    if (ok) {
      if (speed <= 0) {
        error = QStringLiteral("not a serial speed: %1").arg(text.mid(colon + 1));
        return false;
      }
      device = text.left(colon);
      baud = speed;
    }
  }
  if (device.isEmpty()) {
    error = QStringLiteral("no serial device given");
    return false;
  }
  out.kind = LiveTarget::Kind::SerialTnc;
  out.device = device;
  out.baud = baud;
  return true;
}

LiveSource::LiveSource(Session& session, LiveOptions options, QObject* parent)
    : QObject(parent), reception_(session, std::move(options)) {
  reception_.onPassStart = [this] { emit PassStarted(); };
  retryTimer_.setSingleShot(true);
  connect(&retryTimer_, &QTimer::timeout, this, &LiveSource::Open);
  connectTimer_.setSingleShot(true);
  // A connection that neither succeeds nor fails in time counts as a failed attempt.
  connect(&connectTimer_, &QTimer::timeout, this, [this] {
    OnError(QStringLiteral("no answer within %1 s").arg(kConnectTimeoutMs / 1000));
  });
  // The pass gap is checked even while nothing arrives, so that a pass's
  // capture is closed when the satellite has set; what the capture still
  // waits to write goes out at least once a second.
  gapTimer_.setInterval(1000);
  connect(&gapTimer_, &QTimer::timeout, this, [this] { reception_.Tick(ArrivalTime::Now()); });
}

LiveSource::~LiveSource() {
  Disconnect();
}

void LiveSource::Connect(const LiveTarget& target, Reconnect reconnect) {
  target_ = target;
  reconnect_ = target.kind == LiveTarget::Kind::StandardInput ? Reconnect::Never : reconnect;
  active_ = true;
  everConnected_ = false;
  state_ = LiveStatus::State::Connecting;
  lastProblem_.clear();
  gapTimer_.start();
  Open();
}

void LiveSource::Disconnect() {
  // Nothing is left to undo, so a second Disconnect, as from the destructor, does nothing.
  if (!active_ && !device_ && !input_) return;
  active_ = false;
  state_ = LiveStatus::State::Disconnected;
  retryTimer_.stop();
  gapTimer_.stop();
  CloseDevice();
  // The frame in progress is dropped before EndPass closes the capture.
  reception_.ConnectionLost();
  reception_.EndPass();
}

void LiveSource::Open() {
  // A retry comes here too, so the previous device is closed first.
  CloseDevice();
  if (!active_) return;
  switch (target_.kind) {
    case LiveTarget::Kind::KissServer: {
      socket_ = new QTcpSocket(this);
      // A capped buffer: when decoding falls behind, Qt stops reading and TCP
      // slows the server down instead of memory filling up.
      socket_->setReadBufferSize(4 * kSliceBytes);
      device_ = socket_;
      connect(socket_, &QTcpSocket::connected, this, &LiveSource::OnOpened);
      connect(socket_, &QTcpSocket::readyRead, this, &LiveSource::ScheduleRead);
      connect(socket_, &QTcpSocket::disconnected, this,
              [this] { OnClosed(QStringLiteral("the server closed the connection")); });
      connect(socket_, &QAbstractSocket::errorOccurred, this,
              [this](QAbstractSocket::SocketError e) {
                if (e == QAbstractSocket::RemoteHostClosedError) return;  // disconnected() follows
                OnError(socket_->errorString());
              });
      // Stopped by OnOpened; its timeout calls OnError.
      connectTimer_.start(kConnectTimeoutMs);
      // Read-only: nothing can be sent to the server.
      socket_->connectToHost(target_.host, target_.port, QIODevice::ReadOnly);
      return;
    }
    case LiveTarget::Kind::SerialTnc: {
      serial_ = new QSerialPort(target_.device, this);
      device_ = serial_;
      if (!serial_->open(QIODevice::ReadOnly)) {
        // Qt's texts say what went wrong ("No such file or directory",
        // "Permission denied", "Device or resource busy").
        return OnError(serial_->errorString());
      }
      // A speed the port refuses is a failed attempt, like a port that does not open.
      if (!serial_->setBaudRate(target_.baud)) return OnError(serial_->errorString());
      serial_->setReadBufferSize(4 * kSliceBytes);
      connect(serial_, &QSerialPort::readyRead, this, &LiveSource::ScheduleRead);
      connect(serial_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::NoError) return;
        // A device that is unplugged (or a pseudo-terminal whose other side
        // closed) reports a read or resource error.
        OnClosed(QStringLiteral("the device is gone (%1)").arg(serial_->errorString()));
      });
      OnOpened();
      return;
    }
    case LiveTarget::Kind::StandardInput: {
      const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
      // Non-blocking, so read() in ReadSlice returns EAGAIN when nothing waits instead of stalling
      // the event loop.
      if (flags >= 0) ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
      input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
      connect(input_, &QSocketNotifier::activated, this, [this] {
        // The notifier stays off until ReadSlice has read, so it does not fire again and again for
        // bytes already waiting.
        input_->setEnabled(false);
        ScheduleRead();
      });
      OnOpened();
      return;
    }
  }
}

void LiveSource::OnOpened() {
  connectTimer_.stop();
  state_ = LiveStatus::State::Connected;
  everConnected_ = true;
  lastProblem_.clear();
  emit Connected();
  // Bytes may already wait when the connection is made; they are read now.
  if (device_ && device_->bytesAvailable() > 0) ScheduleRead();
}

void LiveSource::OnError(const QString& reason) {
  // An error on an open connection is a loss; before that it is a failed attempt, retried under
  // Always, and under AfterLoss only if a connection was made earlier.
  if (IsConnected()) return OnClosed(reason);
  connectTimer_.stop();
  CloseDevice();
  if (!active_) return;
  const bool retry =
      reconnect_ == Reconnect::Always || (reconnect_ == Reconnect::AfterLoss && everConnected_);
  RetryOrStop(reason, retry, &LiveSource::Failed);
}

void LiveSource::OnClosed(const QString& reason) {
  if (!IsConnected()) return;
  // Whatever arrived before the end is decoded; a frame cut off by it is
  // dropped and counted.
  while (device_ && device_->bytesAvailable() > 0) ReadSlice();
  // state_ leaves Connected here, so a later OnClosed returns at its first line.
  state_ = LiveStatus::State::Reconnecting;
  CloseDevice();
  reception_.ConnectionLost();
  if (!active_) return;
  RetryOrStop(reason, reconnect_ != Reconnect::Never, &LiveSource::Ended);
}

void LiveSource::RetryOrStop(const QString& reason, bool retry,
                             void (LiveSource::*stopped)(const QString&)) {
  lastProblem_ = reason;
  using State = LiveStatus::State;
  if (retry) {
    // Reconnecting once a stream was received from, Retrying while no attempt has connected;
    // active_ and the pass stay as they are.
    state_ = everConnected_ ? State::Reconnecting : State::Retrying;
    emit Lost(LiveStatusText(Status()));
    retryTimer_.start(reconnectMs_);
    return;
  }
  // The pass is ended and its capture closed before `stopped` (Failed from OnError, Ended from
  // OnClosed) is emitted.
  active_ = false;
  state_ = everConnected_ ? State::Ended : State::Failed;
  gapTimer_.stop();
  reception_.EndPass();
  emit(this->*stopped)(LiveStatusText(Status()));
}

void LiveSource::ScheduleRead() {
  if (readScheduled_) return;
  // Many readyRead signals fold into one pending slice.
  readScheduled_ = true;
  // A slice per event-loop turn: a flood leaves room for input and paints.
  QTimer::singleShot(0, this, &LiveSource::ReadSlice);
}

void LiveSource::ReadSlice() {
  readScheduled_ = false;
  if (input_) {
    // One buffer of kSliceBytes per thread, off the stack and reused for every read.
    static thread_local uint8_t buffer[kSliceBytes];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      reception_.Receive({buffer, static_cast<size_t>(n)}, ArrivalTime::Now());
      emit FramesDecoded();
      // A full buffer means more may wait, so the next slice is scheduled without the notifier;
      // the input_ check is needed because a slot of FramesDecoded may have called Disconnect,
      // which sets input_ null.
      if (n == static_cast<ssize_t>(sizeof buffer))
        ScheduleRead();  // likely more waiting
      else if (input_)
        input_->setEnabled(true);
      return;
    }
    // Nothing to read yet, or a signal interrupted the read: wait for the notifier again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      input_->setEnabled(true);
      return;
    }
    // Standard input never reconnects, so its end leads to Ended; a read error gives the errno
    // text.
    OnClosed(n == 0 ? QStringLiteral("end of input")
                    : QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  if (!device_) return;
  const QByteArray bytes = device_->read(kSliceBytes);
  if (!bytes.isEmpty()) {
    reception_.Receive(
        {reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())},
        ArrivalTime::Now());
    emit FramesDecoded();
  }
  // device_ is checked again because a slot of FramesDecoded may have closed it.
  if (device_ && device_->bytesAvailable() > 0) ScheduleRead();
}

void LiveSource::CloseDevice() {
  connectTimer_.stop();
  if (socket_) {
    // Signals are cut first so that what abort emits does not reach OnClosed or OnError;
    // deleteLater because this may run inside one of the device's own signals.
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
  }
  if (serial_) {
    serial_->disconnect(this);
    serial_->close();
    serial_->deleteLater();
    serial_ = nullptr;
  }
  if (input_) {
    input_->setEnabled(false);
    input_->deleteLater();
    input_ = nullptr;
  }
  device_ = nullptr;
}

LiveStatus LiveSource::Status() const {
  LiveStatus s;
  s.state = state_;
  s.where = target_.Describe();
  s.problem = lastProblem_;
  s.counts = reception_.Counts();
  // The capture path is shown only during a pass.
  if (reception_.InPass()) s.capturePath = reception_.CapturePath();
  s.captureError = reception_.CaptureError();
  return s;
}

}  // namespace vorna3
