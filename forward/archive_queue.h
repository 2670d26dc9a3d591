// The forwarding queue kept in the station's local archive (its own tables
// in the archive's SQLite file), so that each collector gets every live
// frame once across restarts: frames wait in the file until every
// collector has taken or refused them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/sqlite_db.h"
#include "forward/forwarder.h"

namespace vorna3 {

class ArchiveForwardQueue : public ForwardQueue {
 public:
  // Frames that may wait at most; beyond, the oldest are let go of and
  // counted as refused ("queue full").
  static constexpr int64_t kMaxWaiting = 1000000;

  // Opens the queue in the local archive at `path` (the archive is made
  // when there is none), for `collectors`; a collector seen for the first
  // time gets the frames from now on. nullptr with `error` set on failure.
  static std::unique_ptr<ArchiveForwardQueue> Open(const std::string& path,
                                                   std::vector<QString> collectors,
                                                   std::string& error,
                                                   int64_t maxWaiting = kMaxWaiting);

  // Frames for every collector, written in one transaction. Frames that
  // cannot be written now (a busy archive) wait in memory (at most
  // the bound) and go with the next Add or Flush.
  void Add(std::vector<SidsFrame> frames);
  void Flush();
  // The last write that failed, for the status line; empty while all is well.
  const std::string& Problem() const { return problem_; }

  std::optional<SidsFrame> Next(const QString& collector) override;
  void Forwarded(const QString& collector, int64_t id) override;
  void Refused(const QString& collector, int64_t id, const QString& reason) override;
  ForwardCounts Counts(const QString& collector) const override;

 private:
  struct Collector {
    QString url;
    int64_t next = 1;  // the id of the next frame it needs
    uint64_t forwarded = 0, refused = 0;
  };
  ArchiveForwardQueue() = default;
  Collector* Find(const QString& collector);
  const Collector* Find(const QString& collector) const;
  void Done(Collector& c, int64_t id, bool forwarded, const QString& reason);
  void Trim();

  Db db_;
  std::vector<Collector> collectors_;
  std::vector<SidsFrame> held_;  // not yet written
  int64_t lastId_ = 0;           // the newest frame in the file
  int64_t maxWaiting_ = kMaxWaiting;
  std::string problem_;
};

}  // namespace vorna3
