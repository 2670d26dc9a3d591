// A station's forwarding of its live frames: the frames whose own bytes
// carry the satellite's signature go into the queue (kept in the local
// archive, or in memory without one) and from there to every collector.
// The window and vorna3-decode hand it the frames the live reception takes.
#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forward/archive_queue.h"
#include "forward/forwarder.h"
#include "settings/settings.h"
#include "sources/frame_tap.h"

namespace vorna3 {

struct ForwardConfig {
  SidsStation station;
  std::vector<QUrl> collectors;
  std::string archivePath;  // the local archive that keeps the queue; empty: in memory
};

// The configuration conf.ini gives: nullopt when no collector is named
// (nothing is sent anywhere). `problem` says what is missing or wrong when
// collectors are named but the station is not complete (then nullopt too).
std::optional<ForwardConfig> ForwardConfigOf(const Settings& settings, QString& problem);

class StationForwarding : public QObject {
  Q_OBJECT
 public:
  // nullptr with `error` set when the queue cannot be opened.
  static std::unique_ptr<StationForwarding> Make(const ForwardConfig& config, std::string& error);

  // A live frame, with its reception time; kept when its own bytes carry
  // the signature.
  void Take(const TakenFrame& frame, uint64_t receivedMs);
  // The frames taken go into the queue, and the collectors are asked.
  void Flush();

  Forwarder& Sender() { return *forwarder_; }
  ForwardCounts Counts() const { return forwarder_->Counts(); }
  // "forwarded 12, waiting 3, refused 1", and why the queue cannot be
  // written when it cannot.
  QString StatusText() const;

 signals:
  void Changed();

 private:
  StationForwarding() = default;
  std::unique_ptr<MemoryForwardQueue> memory_;
  std::unique_ptr<ArchiveForwardQueue> archive_;
  std::unique_ptr<Forwarder> forwarder_;
  std::vector<SidsFrame> taken_;
};

}  // namespace vorna3
