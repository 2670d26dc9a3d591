/*
 * SendWaiting copies frames the local archive has not yet sent into a team archive, batch by
 * batch, marking each batch sent only after the team archive has taken it. TeamSender runs such
 * rounds on its own worker thread. Tick and Finish raise asked_, and Work runs a round whenever
 * asked_ exceeds state_.rounds. Round opens both archives lazily, backs off after failures and
 * records the outcome in state_, which Status copies under mutex_.
 */
#include "archive/team_sender.h"

#include <unistd.h>

#include "archive/frame_batch.h"

namespace vorna3 {

// The station name serves as both the path and the label of the source.
SourceInfo StationSource(const std::string& station) {
  return {SourceKind::Station, station, station};
}

std::string DefaultStationName() {
  char name[256] = {};
  // The call gets one byte less than the buffer, so the zeroed last byte ends even a truncated
  // name.
  if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "station";
  return name;
}

ArchiveStatus SendWaiting(Archive& local, Archive& team, const std::string& station, RunId& run,
                          SendReport& report, const std::function<bool()>& stop,
                          size_t batchFrames) {
  report = {};
  const std::string id = team.Identity();
  if (id.empty())
    return {ArchiveFault::Failed, "the archive " + team.Location() + " is not a team archive"};
  // A run of 0 means none has begun yet. The run id lives in the caller's variable, so later calls
  // continue the same run.
  if (run == 0) {
    RunStart start;
    if (ArchiveStatus st = team.BeginRun(StationSource(station), {}, start); !st.ok()) return st;
    run = start.run;
  }
  FrameBatch batch;
  for (;;) {
    if (stop && stop()) break;
    int64_t upTo = 0;
    if (ArchiveStatus st = local.UnsentFrames(id, team.Location(), batchFrames, batch, upTo);
        !st.ok())
      return st;
    if (batch.empty()) break;
    AddCounts counts;
    // framesDone is the number sent by this call, including this batch.
    if (ArchiveStatus st = team.Add(run, batch, report.sent + batch.size(), counts); !st.ok())
      return st;
    // Committed there: from now on a resend would only find it archived.
    if (ArchiveStatus st = local.MarkSent(id, upTo, batch.size()); !st.ok()) return st;
    report.sent += batch.size();
    report.added += counts.added;
  }
  return local.Waiting(id, team.Location(), report.waiting);
}

TeamSender::TeamSender(Options options) : options_(std::move(options)) {
  // The stop closure lets a long send end once the sender is being destroyed. The thread starts
  // only after options_ is complete.
  options_.archive.stop = [this] { return stop_.load(); };
  worker_ = std::thread([this] { Work(); });
}

TeamSender::~TeamSender() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so Work cannot miss it between its check and its wait.
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void TeamSender::Tick() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A round under way is enough: ticks do not pile up behind it.
    if (asked_ > state_.rounds) return;
    ++asked_;
  }
  wake_.notify_all();
}

void TeamSender::Finish(std::chrono::milliseconds grace) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Asks for a new round, marked urgent so it ignores the back-off, and waits up to `grace` for it
  // to end; it returns either way.
  const uint64_t target = ++asked_;
  urgent_ = true;
  wake_.notify_all();
  ended_.wait_for(lock, grace, [&] { return state_.rounds >= target; });
}

TeamSender::State TeamSender::Status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

std::string TeamSender::StatusText() const {
  return TeamStatusText(Status(), options_.team);
}

std::string TeamStatusText(const TeamSender::State& state, const std::string& url) {
  const std::string unreachable = "the archive " + url + " cannot be reached: ";
  if (state.last.fault == ArchiveFault::Unreachable) {
    // A message such as "the archive U cannot be reached: timeout" becomes "team archive
    // unreachable: timeout".
    const std::string& m = state.last.message;
    return "team archive unreachable: " +
           (m.starts_with(unreachable) ? m.substr(unreachable.size()) : m);
  }
  if (!state.counted && state.last.ok()) return "team archive: not counted yet";
  std::string text = "team archive: " + std::to_string(state.waiting) + " waiting";
  if (!state.last.ok()) text += " (" + state.last.message + ")";
  return text;
}

void TeamSender::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || asked_ > state_.rounds; });
    if (stop_) break;
    // Every round asked for so far is done by this one.
    const uint64_t asked = asked_;
    // The lock is released during the round, so Tick, Finish and Status do not wait for it.
    lock.unlock();
    Round();
    lock.lock();
    state_.rounds = asked;
    ended_.notify_all();
  }
  // The connections close here, on the thread that used them.
  lock.unlock();
  team_.reset();
  local_.reset();
}

void TeamSender::Round() {
  bool urgent = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes urgent_ and clears it in one step.
    std::swap(urgent, urgent_);
  }
  const auto record = [&](const ArchiveStatus& st, const uint64_t* waiting, uint64_t sent) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.last = st;
    state_.sent += sent;
    if (waiting) {
      state_.waiting = *waiting;
      state_.counted = true;
    }
  };
  // The station's archive is made by whoever archives the first frame.
  if (!local_) {
    ArchiveOptions local = options_.archive;
    local.create = false;
    ArchiveStatus st;
    local_ = OpenArchive(options_.local, local, st);
    if (!local_) {
      const uint64_t none = 0;
      // A missing local archive has no frames yet, so it is recorded as an OK status with none
      // waiting.
      record(st.fault == ArchiveFault::Missing ? ArchiveStatus{} : st, &none, 0);
      return;
    }
  }
  uint64_t waiting = 0;
  const std::string id = team_ ? team_->Identity() : std::string();
  if (ArchiveStatus st = local_->Waiting(id, options_.team, waiting); !st.ok()) {
    // A busy archive is kept open; any other failure reopens it next round.
    if (st.fault != ArchiveFault::Busy) local_.reset();
    record(st, nullptr, 0);
    return;
  }
  if (waiting == 0) {
    record({}, &waiting, 0);
    return;
  }
  // An unreachable server is not asked again at once.
  const auto now = std::chrono::steady_clock::now();
  // While backing off, only the waiting count is updated.
  if (!urgent && now < nextTry_) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.waiting = waiting;
    state_.counted = true;
    return;
  }
  const auto failed = [&] {
    // With firstPause 1 s and longestPause 60 s, pauses go 1, 2, 4 s and so on up to 60 s; a
    // successful send sets the pause back to 0.
    pause_ = std::min(options_.longestPause, std::max(options_.firstPause, 2 * pause_));
    nextTry_ = std::chrono::steady_clock::now() + pause_;
  };
  if (!team_) {
    ArchiveStatus st;
    team_ = OpenArchive(options_.team, options_.archive, st);
    // A new team connection begins a new run.
    run_ = 0;
    if (!team_) {
      failed();
      record(st, &waiting, 0);
      return;
    }
  }
  SendReport report;
  const ArchiveStatus st =
      SendWaiting(*local_, *team_, options_.station, run_, report, [this] { return stop_.load(); });
  if (st.ok()) {
    pause_ = std::chrono::milliseconds(0);
    record(st, &report.waiting, report.sent);
    return;
  }
  // A busy archive is tried again as it is; anything else with the
  // archives opened anew.
  if (st.fault != ArchiveFault::Busy) {
    team_.reset();
    local_.reset();
  }
  failed();
  uint64_t left = 0;
  // Recounts after a failure while the local archive is still open; otherwise the count from
  // before the send is kept.
  const bool counted = local_ && local_->Waiting(id, options_.team, left).ok();
  record(st, counted ? &left : &waiting, report.sent);
}

}  // namespace vorna3
