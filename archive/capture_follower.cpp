/*
 * Archives live captures while they grow. Each CaptureFollower begins one archive run for a
 * capture file, then on every call reads the file on from where it stopped and feeds it to a KISS
 * stream whose tap batches frames. Each batch is committed together with the count of frames done,
 * and Finish also ends the stream and the run. LiveArchiver keeps a follower per new capture path,
 * opens the archive lazily, polls the open capture, finishes the others, and drops followers that
 * completed or whose file cannot be read.
 */
#include "archive/capture_follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/archive_tap.h"
#include "archive/source_file.h"
#include "session/session.h"
#include "sources/kiss_reader.h"

namespace vorna3 {

namespace {

constexpr size_t kPiece = 1 << 20;  // bytes read and fed at a time

}  // namespace

CaptureFollower::CaptureFollower(std::string capturePath, std::string label)
    : path_(std::move(capturePath)), label_(std::move(label)) {}

CaptureFollower::~CaptureFollower() = default;

// Without a session, the next Step decodes from the capture's first byte again and skips the
// frames committed so far.
void CaptureFollower::Forget() {
  stream_.reset();
  tap_.reset();
  session_.reset();
  readTo_ = 0;
}

ArchiveStatus CaptureFollower::Poll(Archive& archive) {
  return Step(archive, false);
}

ArchiveStatus CaptureFollower::Finish(Archive& archive) {
  return Step(archive, true);
}

ArchiveStatus CaptureFollower::Step(Archive& archive, bool toEnd) {
  if (complete_) return {};
  // BeginRun happens once per follower; after a failure later steps go on with the same run.
  if (!started_) {
    SourceFile file;
    if (std::string error; !file.Stat(path_, error))
      return {ArchiveFault::Input, path_ + ": " + error};
    RunStart start;
    if (ArchiveStatus st = archive.BeginRun({SourceKind::Live, file.AbsolutePath(), label_},
                                            file.Fingerprint(), start);
        !st.ok())
      return st;
    run_ = start.run;
    // Frames archived by earlier runs of this capture: the tap skips that many before batching.
    committed_ = start.framesDone;
    estimatedTime_ = start.estimatedTime;
    started_ = true;
  }
  if (!session_) {
    // From the start of the capture: the decoder's state is made by every
    // frame, archived or not; those archived are skipped.
    session_ = std::make_unique<Session>();
    stream_ = std::make_unique<KissStream>(session_->decoder);
    tap_ = std::make_unique<ArchiveTap>(session_->decoder, estimatedTime_, committed_);
    stream_->SetTap(tap_.get());
    readTo_ = 0;
  }

  ArchiveStatus failed;
  // Run by the tap when its batch is full, and once after reading. On a failure the tap is stopped
  // so no later frame is batched past a gap, and the read loop ends.
  const auto flush = [&] {
    if (tap_->Stopped()) return;
    if (tap_->Batch().empty()) return;
    AddCounts counts;
    // FramesTaken includes the skipped frames, so it is the capture's own count of frames done,
    // not the batch's size.
    failed = archive.Add(run_, tap_->Batch(), tap_->FramesTaken(), counts);
    tap_->Batch().clear();
    if (failed.ok())
      committed_ = tap_->FramesTaken();
    else
      tap_->Stop();
  };
  tap_->onFull = flush;

  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {ArchiveFault::Input, path_ + ": " + std::strerror(errno)};
  std::vector<uint8_t> piece(kPiece);
  for (;;) {
    // Reading at readTo_ picks up only the bytes appended since the last call, while the session
    // is kept.
    const ssize_t n = ::pread(fd, piece.data(), piece.size(), static_cast<off_t>(readTo_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed = {ArchiveFault::Input, path_ + ": " + std::strerror(errno)};
      break;
    }
    if (n == 0) break;
    readTo_ += static_cast<uint64_t>(n);
    stream_->Feed({piece.data(), static_cast<size_t>(n)});
    // Nothing of what was read is needed again: the decoder lets go of it.
    session_->decoder.ForgetBefore(session_->decoder.FrameTotal());
    if (!failed.ok()) break;
  }
  ::close(fd);
  // Only a finished capture ends the stream; a growing one keeps its stream open for the bytes
  // still to come.
  if (failed.ok() && toEnd) stream_->End();
  // Commits whatever stayed below the batch limits.
  if (failed.ok()) flush();
  if (!failed.ok()) {
    // The capture keeps what could not be archived: read again next time.
    Forget();
    return failed;
  }
  if (toEnd) {
    if (ArchiveStatus st = archive.FinishRun(run_); !st.ok()) {
      Forget();
      return st;
    }
    // Later Poll or Finish calls return at once, and the follower reports Complete.
    complete_ = true;
    Forget();
  }
  return {};
}

LiveArchiver::LiveArchiver(std::string location, ArchiveOptions options, std::string label)
    : location_(std::move(location)), options_(options), label_(std::move(label)) {}

LiveArchiver::~LiveArchiver() = default;

void LiveArchiver::Tick(const std::string& capture, bool open) {
  // A follower is added only when the path differs from the last one seen, so repeated ticks for
  // the same capture do not follow it twice.
  if (!capture.empty() && capture != seen_) {
    seen_ = capture;
    followers_.push_back(std::make_unique<CaptureFollower>(capture, label_));
  }
  // Empty when the capture is closed, so Attempt finishes every follower.
  current_ = open ? capture : std::string();
  Attempt();
}

void LiveArchiver::Finish() {
  current_.clear();
  Attempt();
}

void LiveArchiver::Attempt() {
  if (followers_.empty()) return;
  if (!archive_) {
    // A failure to open leaves its status in last_; the next Tick or Finish tries again.
    archive_ = OpenArchive(location_, options_, last_);
    if (!archive_) return;
  }
  last_ = {};
  for (auto it = followers_.begin(); it != followers_.end();) {
    CaptureFollower& f = **it;
    // The open capture is only polled; any other one is read to its end and its run finished.
    const ArchiveStatus st = f.Path() == current_ ? f.Poll(*archive_) : f.Finish(*archive_);
    if (st.ok()) {
      ++it;
      continue;
    }
    last_ = st;
    if (st.fault == ArchiveFault::Input) {
      // The capture itself is gone or unreadable: nothing to archive from it.
      it = followers_.erase(it);
      continue;
    }
    // A busy archive is tried again as it is; anything else with the
    // archive opened anew.
    if (st.fault != ArchiveFault::Busy) archive_.reset();
    // Stops at the first fault other than Input, so the remaining followers wait for the next
    // attempt.
    break;
  }
  // Captures archived to their end are done with.
  for (auto it = followers_.begin(); it != followers_.end();) {
    if ((*it)->Complete()) {
      // Kept so the total in Status does not drop when a completed follower is removed.
      archivedBefore_ += (*it)->FramesArchived();
      it = followers_.erase(it);
    } else {
      ++it;
    }
  }
}

LiveArchiver::State LiveArchiver::Status() const {
  State s;
  s.framesArchived = archivedBefore_;
  for (const auto& f : followers_) {
    s.framesArchived += f->FramesArchived();
    // A capture waits when it is not the open one, or when the last attempt failed.
    if (f->Path() != current_ || !last_.ok()) s.waiting.push_back(f->Path());
  }
  s.last = last_;
  return s;
}

}  // namespace vorna3
