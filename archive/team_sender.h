// A station's archive sent to a team archive. Every frame goes into the
// station's own archive first (imports, live passes), and from there to the
// team archive: batch by batch, each committed by the team archive before
// the station's archive marks it sent. A batch sent twice (after a failure,
// a restart or a kill between the two commits) is harmless, since the team
// archive keeps a frame once; so every frame arrives once, and what the team
// server could not take waits in the station's archive until it is back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "archive/archive.h"

namespace vorna3 {

// The source a station's frames have in a team archive: the station's name.
SourceInfo StationSource(const std::string& station);

// This computer's name, for a station without a callsign.
std::string DefaultStationName();

struct SendReport {
  uint64_t sent = 0;     // frames sent and committed by the team archive
  uint64_t added = 0;    // of them, new to it (the others another station had, or a resend)
  uint64_t waiting = 0;  // frames of the station's archive still to go
};

// Frames in one transaction of the team archive.
inline constexpr size_t kSendFrames = 16384;

// Sends what `local` has not yet sent to `team` (an archive with an
// Identity), as the station `station`, about `batchFrames` frames a
// transaction; `run` is the team archive's run the frames go in with (0:
// one is begun and kept there for the next call). Stops at the first
// failure, or when `stop` says so.
ArchiveStatus SendWaiting(Archive& local, Archive& team, const std::string& station, RunId& run,
                          SendReport& report, const std::function<bool()>& stop = {},
                          size_t batchFrames = kSendFrames);

// What the window and vorna3-decode hold: ticked once a second, it sends
// beside them (on a thread of its own, with connections of its own), so that
// a slow or unreachable server never holds them up. An unreachable server is
// tried again after 2 s, then after longer pauses up to a minute.
class TeamSender {
 public:
  struct Options {
    std::string local;    // the station's archive (its path)
    std::string team;     // the team archive's URL
    std::string station;  // the name its frames have there
    ArchiveOptions archive;
    std::chrono::milliseconds firstPause{2000}, longestPause{60000};
  };
  explicit TeamSender(Options options);
  // Stops: a statement under way on the server is cancelled.
  ~TeamSender();
  TeamSender(const TeamSender&) = delete;
  TeamSender& operator=(const TeamSender&) = delete;

  // Sends what waits, if it is not sending already; returns at once.
  void Tick();
  // Reception has ended: one more attempt at once, waited for up to `grace`.
  void Finish(std::chrono::milliseconds grace);

  struct State {
    bool counted = false;  // the station's archive was looked at
    uint64_t waiting = 0;  // its frames not yet in the team archive
    uint64_t sent = 0;     // by this sender, committed
    ArchiveStatus last;    // the last attempt's outcome
    uint64_t rounds = 0;   // attempts ended
  };
  State Status() const;
  // One line for a status line: "team archive: 12 waiting", or "team
  // archive unreachable: <why>" (before its first look at the station's
  // archive: "team archive: not counted yet").
  std::string StatusText() const;

 private:
  void Work();
  void Round();

  Options options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, ended_;
  uint64_t asked_ = 0;   // rounds asked for
  bool urgent_ = false;  // the next round does not wait for the pause
  std::atomic<bool> stop_{false};
  State state_;
  // The worker's own.
  std::unique_ptr<Archive> local_, team_;
  RunId run_ = 0;
  std::chrono::steady_clock::time_point nextTry_{};
  std::chrono::milliseconds pause_{0};
  std::thread worker_;
};

// The status text of a sender's state, for the team archive at `url`.
std::string TeamStatusText(const TeamSender::State& state, const std::string& url);

}  // namespace vorna3
