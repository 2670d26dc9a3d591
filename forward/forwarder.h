// Forwarding frames to telemetry collectors: each collector gets every frame
// of its queue once, in order, by an HTTP POST (see sids.h), beside decoding
// and the window: the requests never block the event loop.
//
// A collector that answers 2xx has the frame. One that answers 4xx has
// refused it: the frame is counted and its reason kept, and the next one
// goes. No answer, a broken connection or 5xx: the same frame is tried
// again after a pause that grows from 2 seconds to an hour.
#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "forward/sids.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace vorna3 {

struct ForwardCounts {
  uint64_t forwarded = 0;
  uint64_t waiting = 0;
  uint64_t refused = 0;
  ForwardCounts& operator+=(const ForwardCounts& o) {
    forwarded += o.forwarded;
    waiting += o.waiting;
    refused += o.refused;
    return *this;
  }
};

// "forwarded 12, waiting 3, refused 1".
QString ForwardStatusText(const ForwardCounts& counts);

// Where frames wait for each collector (the local archive keeps it across
// restarts; MemoryForwardQueue for a run without one).
class ForwardQueue {
 public:
  virtual ~ForwardQueue() = default;
  // The oldest frame that waits for `collector`, if any.
  virtual std::optional<SidsFrame> Next(const QString& collector) = 0;
  // The collector has frame `id`, or refused it for `reason`: it waits no
  // longer.
  virtual void Forwarded(const QString& collector, int64_t id) = 0;
  virtual void Refused(const QString& collector, int64_t id, const QString& reason) = 0;
  virtual ForwardCounts Counts(const QString& collector) const = 0;
};

// The queue of one run, in memory: frames added as they arrive. At most
// `maxFrames` wait; beyond that the oldest are let go of and counted as
// refused ("queue full"), so that memory stays bounded while a collector is
// down.
class MemoryForwardQueue : public ForwardQueue {
 public:
  MemoryForwardQueue(std::vector<QString> collectors, size_t maxFrames = 100000);
  void Add(SidsFrame frame);
  std::optional<SidsFrame> Next(const QString& collector) override;
  void Forwarded(const QString& collector, int64_t id) override;
  void Refused(const QString& collector, int64_t id, const QString& reason) override;
  ForwardCounts Counts(const QString& collector) const override;
  const std::vector<QString>& Reasons() const { return reasons_; }  // the last few refusals

 private:
  struct Cursor {
    QString collector;
    int64_t next = 0;  // the id of the next frame it needs
    ForwardCounts counts;
  };
  Cursor* Find(const QString& collector);
  const Cursor* Find(const QString& collector) const;
  void Trim();

  size_t maxFrames_;
  std::deque<SidsFrame> frames_;  // ids rise by one from frames_.front().id
  int64_t nextId_ = 1;
  std::vector<Cursor> cursors_;
  std::vector<QString> reasons_;
};

class Forwarder : public QObject {
  Q_OBJECT
 public:
  static constexpr int kFirstPauseMs = 2000;
  static constexpr int kLongestPauseMs = 3600 * 1000;
  static constexpr int kAnswerTimeoutMs = 30000;

  Forwarder(SidsStation station, std::vector<QUrl> collectors, ForwardQueue& queue,
            QObject* parent = nullptr);
  ~Forwarder() override;

  // Frames were added to the queue: send what waits.
  void Poke();
  // Instead of sending, hands each request to `print` ("POST <url>") and
  // counts it as forwarded.
  void SetDryRun(std::function<void(const QString&)> print) { dryRun_ = std::move(print); }
  // The first pause after a failure (tests shorten it).
  void SetFirstPause(int ms) { firstPauseMs_ = ms; }

  ForwardCounts Counts() const;
  // Requests on their way.
  int InFlight() const;

 signals:
  void Changed();  // a frame was forwarded or refused, or a collector failed

 private:
  struct Collector {
    QUrl url;
    QString key;  // the URL as the queue knows it
    QNetworkReply* reply = nullptr;
    QTimer pause;
    int pauseMs = 0;  // the pause after the next failure
  };
  void Pump(Collector& c);
  void Answered(Collector& c, int64_t id);

  SidsStation station_;
  ForwardQueue& queue_;
  std::vector<std::unique_ptr<Collector>> collectors_;
  QNetworkAccessManager* network_;
  std::function<void(const QString&)> dryRun_;
  int firstPauseMs_ = kFirstPauseMs;
};

}  // namespace vorna3
