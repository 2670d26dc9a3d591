/*
 * Holds frames in memory for one run, and sends each collector's frames by HTTP.
 * MemoryForwardQueue keeps a deque of frames with consecutive ids and one cursor per collector,
 * and drops what no cursor needs. Forwarder works against any ForwardQueue. For each collector,
 * Pump sends one POST, Answered moves the queue's cursor or starts a growing pause, and then pumps
 * again.
 */
#include "forward/forwarder.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

namespace vorna3 {

QString ForwardStatusText(const ForwardCounts& c) {
  return QStringLiteral("forwarded %1, waiting %2, refused %3")
      .arg(c.forwarded)
      .arg(c.waiting)
      .arg(c.refused);
}

// ---- MemoryForwardQueue ----

MemoryForwardQueue::MemoryForwardQueue(std::vector<QString> collectors, size_t maxFrames)
    : maxFrames_(std::max<size_t>(maxFrames, 1)) {
  // Cursors start at 1, the first id Add hands out.
  for (QString& c : collectors) cursors_.push_back({std::move(c), 1, {}});
}

MemoryForwardQueue::Cursor* MemoryForwardQueue::Find(const QString& collector) {
  for (Cursor& c : cursors_)
    if (c.collector == collector) return &c;
  return nullptr;
}

const MemoryForwardQueue::Cursor* MemoryForwardQueue::Find(const QString& collector) const {
  return const_cast<MemoryForwardQueue*>(this)->Find(collector);
}

void MemoryForwardQueue::Add(SidsFrame frame) {
  // Ids rise by one with no gaps, so a frame's place in the deque is its id minus the front id.
  frame.id = nextId_++;
  frames_.push_back(std::move(frame));
  for (Cursor& c : cursors_) ++c.counts.waiting;
  // Example: with maxFrames_ 3, adding id 4 drops id 1. A cursor still at 1 moves to 2, and that
  // frame moves from waiting to refused.
  if (frames_.size() > maxFrames_) {
    // The oldest frame goes; a collector that still needed it has lost it.
    const int64_t oldest = frames_.front().id;
    for (Cursor& c : cursors_) {
      if (c.next <= oldest) {
        c.next = oldest + 1;
        --c.counts.waiting;
        ++c.counts.refused;
      }
    }
    frames_.pop_front();
  }
}

std::optional<SidsFrame> MemoryForwardQueue::Next(const QString& collector) {
  const Cursor* c = Find(collector);
  if (!c || frames_.empty() || c->next > frames_.back().id) return std::nullopt;
  // A cursor below the front, whose frames have already been dropped, starts at the oldest frame
  // that is left.
  const int64_t at = std::max(c->next, frames_.front().id);
  return frames_[static_cast<size_t>(at - frames_.front().id)];
}

void MemoryForwardQueue::Forwarded(const QString& collector, int64_t id) {
  Cursor* c = Find(collector);
  // Stale or repeated answers are ignored, so counts never move twice for the same frame.
  if (!c || id < c->next) return;
  c->next = id + 1;
  --c->counts.waiting;
  ++c->counts.forwarded;
  Trim();
}

void MemoryForwardQueue::Refused(const QString& collector, int64_t id, const QString& reason) {
  Cursor* c = Find(collector);
  if (!c || id < c->next) return;
  c->next = id + 1;
  --c->counts.waiting;
  ++c->counts.refused;
  reasons_.push_back(reason);
  // Only the 16 newest reasons are kept, from all collectors together.
  if (reasons_.size() > 16) reasons_.erase(reasons_.begin());
  Trim();
}

void MemoryForwardQueue::Trim() {
  // Frames every collector is done with go.
  int64_t needed = nextId_;
  for (const Cursor& c : cursors_) needed = std::min(needed, c.next);
  while (!frames_.empty() && frames_.front().id < needed) frames_.pop_front();
}

ForwardCounts MemoryForwardQueue::Counts(const QString& collector) const {
  const Cursor* c = Find(collector);
  return c ? c->counts : ForwardCounts{};
}

// ---- Forwarder ----

Forwarder::Forwarder(SidsStation station, std::vector<QUrl> collectors, ForwardQueue& queue,
                     QObject* parent)
    : QObject(parent),
      station_(std::move(station)),
      queue_(queue),
      network_(new QNetworkAccessManager(this)) {
  for (QUrl& url : collectors) {
    auto c = std::make_unique<Collector>();
    c->url = std::move(url);
    c->key = c->url.toString();
    c->pause.setSingleShot(true);
    Collector* raw = c.get();
    connect(&c->pause, &QTimer::timeout, this, [this, raw] { Pump(*raw); });
    collectors_.push_back(std::move(c));
  }
}

Forwarder::~Forwarder() {
  for (auto& c : collectors_)
    if (c->reply) {
      // Disconnected before the abort, so that Answered never runs on a Forwarder that is being
      // destroyed.
      c->reply->disconnect(this);
      c->reply->abort();
    }
}

void Forwarder::Poke() {
  for (auto& c : collectors_) Pump(*c);
}

ForwardCounts Forwarder::Counts() const {
  ForwardCounts sum;
  for (const auto& c : collectors_) sum += queue_.Counts(c->key);
  return sum;
}

int Forwarder::InFlight() const {
  return static_cast<int>(std::count_if(collectors_.begin(), collectors_.end(),
                                        [](const auto& c) { return c->reply; }));
}

void Forwarder::Pump(Collector& c) {
  // One request at a time per collector, so that it gets the frames in order.
  while (!c.reply && !c.pause.isActive()) {
    const std::optional<SidsFrame> frame = queue_.Next(c.key);
    if (!frame) return;
    const QUrl url = SidsUrl(c.url, station_, *frame);
    if (dryRun_) {
      dryRun_(QStringLiteral("POST ") + url.toString(QUrl::FullyEncoded));
      queue_.Forwarded(c.key, frame->id);
      emit Changed();
      continue;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kAnswerTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    c.reply = network_->post(request, QByteArray());
    const int64_t id = frame->id;
    // The id is captured when the request is sent, because the answer must settle this frame even
    // if Next would now return another one. c stays valid because each Collector is held by a
    // unique_ptr.
    connect(c.reply, &QNetworkReply::finished, this, [this, &c, id] { Answered(c, id); });
  }
}

void Forwarder::Answered(Collector& c, int64_t id) {
  QNetworkReply* reply = c.reply;
  // Cleared first so that the Pump at the end can send the next frame. deleteLater lets the reply
  // still be read below.
  c.reply = nullptr;
  reply->deleteLater();
  // With no HTTP answer the attribute is empty and toInt gives 0, which falls through to the retry
  // branch, as 3xx statuses also do.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status >= 200 && status < 300) {
    c.pauseMs = 0;
    queue_.Forwarded(c.key, id);
  } else if (status >= 400 && status < 500) {
    // Refused: this frame will not be taken, however often it is sent.
    const QByteArray body = reply->read(200).simplified();
    QString reason = QStringLiteral("HTTP %1").arg(status);
    const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (!phrase.isEmpty()) reason += u' ' + phrase;
    if (!body.isEmpty()) reason += QStringLiteral(": ") + QString::fromUtf8(body);
    queue_.Refused(c.key, id, reason);
  } else {
    // No answer, a broken connection or a server error: pause and try the
    // same frame again.
    c.pauseMs = c.pauseMs == 0 ? firstPauseMs_ : std::min(c.pauseMs * 2, kLongestPauseMs);
    c.pause.start(c.pauseMs);
    emit Changed();
    return;
  }
  emit Changed();
  Pump(c);
}

}  // namespace vorna3
