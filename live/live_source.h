// The byte sources of live reception: a KISS TCP server, a serial TNC or
// standard input, handed to LiveReception in slices so that the event loop
// keeps answering.
//
// Receive only: not one byte is ever sent to the server or the TNC (a KISS
// TNC transmits what it is sent). Memory stays bounded whatever the peer
// sends: the socket's read buffer is capped, so a fast peer is slowed down by
// TCP itself, and the framer holds at most one bounded frame.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "live/live_reception.h"
#include "live/live_status.h"

class QIODevice;
class QSerialPort;
class QSocketNotifier;
class QTcpSocket;

namespace vorna3 {

// Where a live stream comes from.
struct LiveTarget {
  enum class Kind { KissServer, SerialTnc, StandardInput };
  Kind kind = Kind::KissServer;
  QString host = QStringLiteral("localhost");
  quint16 port = 8001;
  QString device;
  qint32 baud = 9600;

  // "localhost:8001", "/dev/ttyUSB0 at 9600 Bd", "standard input".
  QString Describe() const;
};

// Parses "HOST:PORT" (a bare port number is not a host) and
// "DEVICE[:SPEED]"; false with `error` set when the text is not one.
bool ParseServerTarget(const QString& text, LiveTarget& out, QString& error);
bool ParseSerialTarget(const QString& text, LiveTarget& out, QString& error);

class LiveSource : public QObject {
  Q_OBJECT
 public:
  static constexpr int kReconnectMs = 3000;  // between attempts after a loss
  static constexpr int kConnectTimeoutMs = 10000;
  static constexpr qint64 kSliceBytes = 64 * 1024;  // decoded per event-loop turn

  LiveSource(Session& session, LiveOptions options, QObject* parent = nullptr);
  ~LiveSource() override;  // disconnects; the capture is complete and closed

  // When to try again, every few seconds until Disconnect().
  enum class Reconnect {
    Never,      // the first failure and the end of the stream end the reception
    AfterLoss,  // a stream that was received from is followed again when it
                // is lost or ends; a first attempt that fails ends it
    Always,     // also a first attempt that fails is tried again
  };

  // Starts receiving from `target` (standard input is never reconnected).
  void Connect(const LiveTarget& target, Reconnect reconnect);
  // Stops receiving and ends the pass: the capture is complete and closed.
  // Emits nothing.
  void Disconnect();

  // Milliseconds between attempts to reconnect (kReconnectMs by default).
  void SetReconnectDelay(int ms) { reconnectMs_ = ms; }

  bool IsReceiving() const { return active_; }
  bool IsConnected() const { return state_ == LiveStatus::State::Connected; }
  const LiveTarget& Target() const { return target_; }
  const LiveReception& Reception() const { return reception_; }
  LiveReception& Reception() { return reception_; }

  // Where reception stands, for LiveStatusText.
  LiveStatus Status() const;

 signals:
  void Connected();
  // Each with LiveStatusText of the status it leaves:
  // the first attempt failed (no reconnect asked for): reception is over;
  void Failed(const QString& text);
  // the connection was lost or an attempt failed; trying again;
  void Lost(const QString& text);
  // the stream ended and no reconnect was asked for: reception is over.
  void Ended(const QString& text);
  // Frames were decoded (as often as bytes arrive: throttle redraws).
  void FramesDecoded();
  // A new pass has started: the histories were reset.
  void PassStarted();

 private:
  void Open();
  void OnOpened();
  void OnError(const QString& reason);
  void OnClosed(const QString& reason);
  // After a failed attempt or a lost stream: try again, or end the
  // reception and emit `stopped`.
  void RetryOrStop(const QString& reason, bool retry, void (LiveSource::*stopped)(const QString&));
  void ReadSlice();
  void ScheduleRead();
  void CloseDevice();
  void Retry();

  LiveReception reception_;
  LiveTarget target_;
  Reconnect reconnect_ = Reconnect::Never;
  LiveStatus::State state_ = LiveStatus::State::Connecting;
  bool active_ = false;
  bool everConnected_ = false;
  bool readScheduled_ = false;
  QString lastProblem_;
  int reconnectMs_ = kReconnectMs;
  QTcpSocket* socket_ = nullptr;
  QSerialPort* serial_ = nullptr;
  QSocketNotifier* input_ = nullptr;  // standard input
  QIODevice* device_ = nullptr;       // socket_ or serial_
  QTimer retryTimer_;
  QTimer connectTimer_;
  QTimer gapTimer_;
};

}  // namespace vorna3
