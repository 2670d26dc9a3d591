/*
 * Connects live reception to forwarding. Settings become a ForwardConfig, and Make builds the
 * archive queue or the memory queue plus a Forwarder over it. Take buffers the frames that
 * qualify, and Flush moves them into the queue and pokes the Forwarder.
 */
#include "forward/station_forwarding.h"

#include "decoding/decoder.h"

namespace vorna3 {

std::optional<ForwardConfig> ForwardConfigOf(const Settings& s, QString& problem) {
  problem.clear();
  // No URLs means forwarding is off, and problem stays empty.
  if (s.forwardUrls.empty()) return std::nullopt;
  ForwardConfig c;
  for (const std::string& u : s.forwardUrls) {
    QUrl url(QString::fromStdString(u));
    QString why;
    // The first bad URL stops everything, so no collector gets frames while another one is
    // misconfigured.
    if (!IsCollectorUrl(url, why)) {
      problem = QStringLiteral("not forwarding: ") + why;
      return std::nullopt;
    }
    c.collectors.push_back(std::move(url));
  }
  // Every missing setting is gathered, so the message names them all at once.
  QStringList missing;
  if (!s.station) missing << QStringLiteral("STATION");
  if (!s.latitude) missing << QStringLiteral("LOCATION");
  if (!s.noradId) missing << QStringLiteral("NORAD_ID");
  if (!missing.isEmpty()) {
    problem =
        QStringLiteral("not forwarding: the settings need ") + missing.join(QStringLiteral(", "));
    return std::nullopt;
  }
  c.station = {QString::fromStdString(*s.station), *s.latitude, *s.longitude, *s.noradId};
  return c;
}

std::unique_ptr<StationForwarding> StationForwarding::Make(const ForwardConfig& config,
                                                           std::string& error) {
  std::unique_ptr<StationForwarding> f(new StationForwarding);
  std::vector<QString> keys;
  // The keys are made with the same toString as Forwarder's keys, so both sides find the same
  // collector.
  for (const QUrl& u : config.collectors) keys.push_back(u.toString());
  ForwardQueue* queue = nullptr;
  if (config.archivePath.empty()) {
    f->memory_ = std::make_unique<MemoryForwardQueue>(std::move(keys));
    queue = f->memory_.get();
  } else {
    f->archive_ = ArchiveForwardQueue::Open(config.archivePath, std::move(keys), error);
    if (!f->archive_) return nullptr;
    queue = f->archive_.get();
  }
  f->forwarder_ = std::make_unique<Forwarder>(config.station, config.collectors, *queue);
  connect(f->forwarder_.get(), &Forwarder::Changed, f.get(), &StationForwarding::Changed);
  return f;
}

void StationForwarding::Take(const TakenFrame& frame, uint64_t receivedMs) {
  // Frames that are not telemetry, or that lack the signature, are never queued.
  if (!frame.telemetry || !CarriesTelemetrySignature(frame.bytes)) return;
  SidsFrame f;
  f.receivedMs = receivedMs;
  f.bytes.assign(frame.bytes.begin(), frame.bytes.end());
  // The port is the high nibble of the KISS command byte: 0x10 gives port 1. A negative command
  // leaves the port unknown.
  if (frame.command >= 0) f.tncPort = frame.command >> 4;  // the KISS port
  taken_.push_back(std::move(f));
}

void StationForwarding::Flush() {
  if (!taken_.empty()) {
    if (archive_) {
      // The archive takes the whole batch and writes it in one transaction.
      archive_->Add(std::move(taken_));
    } else {
      for (SidsFrame& f : taken_) memory_->Add(std::move(f));
    }
    taken_.clear();
  }
  // Flushes even with nothing new, so frames held after a failed write are tried again.
  if (archive_) archive_->Flush();
  forwarder_->Poke();
}

QString StationForwarding::StatusText() const {
  QString text = ForwardStatusText(Counts());
  if (archive_ && !archive_->Problem().empty())
    text += QStringLiteral(" (") + QString::fromStdString(archive_->Problem()) + u')';
  return text;
}

}  // namespace vorna3
