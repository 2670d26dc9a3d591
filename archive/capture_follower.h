// Live passes into the archive: the capture of a pass is followed while it is
// written, its new bytes fed through the KISS stream reader as they appear,
// and its frames archived at least once a second. The capture is the backlog:
// when the archive is busy or fails, nothing waits in memory; the frames are
// archived from the capture when the archive is free again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace vorna3 {

class Session;
class KissStream;
class ArchiveTap;

// Follows one capture file.
class CaptureFollower {
 public:
  // `label` names the source in the pass list (the server of the pass).
  CaptureFollower(std::string capturePath, std::string label);
  ~CaptureFollower();
  CaptureFollower(const CaptureFollower&) = delete;
  CaptureFollower& operator=(const CaptureFollower&) = delete;

  // Archives what the capture holds beyond what is archived, in one
  // transaction. A frame still being written waits for the next call.
  ArchiveStatus Poll(Archive& archive);
  // The capture is complete: read to its end (a frame cut off by the end is
  // a frame, as for a file), archived, and its source marked complete.
  ArchiveStatus Finish(Archive& archive);

  const std::string& Path() const { return path_; }
  bool Complete() const { return complete_; }
  // Frames of the capture archived so far (by this or an earlier run).
  uint64_t FramesArchived() const { return committed_; }

 private:
  ArchiveStatus Step(Archive& archive, bool toEnd);
  void Forget();

  std::string path_;
  std::string label_;
  bool complete_ = false;
  bool started_ = false;  // the run is begun and the progress known
  RunId run_ = 0;
  uint64_t committed_ = 0;  // frames archived
  UtcMillis estimatedTime_ = 0;
  // The reading in progress; gone after a failure, so that the next call
  // reads the capture again from its start and skips what is archived.
  std::unique_ptr<Session> session_;
  std::unique_ptr<KissStream> stream_;
  std::unique_ptr<ArchiveTap> tap_;
  uint64_t readTo_ = 0;  // bytes of the capture fed to the stream
};

// What the window and vorna3-decode hold during live reception: called once
// a second with the reception's capture, it follows it, finishes the
// captures of ended passes and retries those the archive could not take.
class LiveArchiver {
 public:
  // Opens the archive at `location` when first needed (and again after a
  // failure). `label` names live sources ("localhost:8001").
  LiveArchiver(std::string location, ArchiveOptions options, std::string label);
  ~LiveArchiver();

  // `capture`: the capture being written, or the last one (empty before the
  // first pass); `open`: whether it is still being written.
  void Tick(const std::string& capture, bool open);
  // Reception has ended: archives what is left now, as far as the archive
  // allows (a busy archive is waited for up to its busy timeout).
  void Finish();

  struct State {
    uint64_t framesArchived = 0;  // by this archiver, over every capture
    // Captures with frames not yet archived (their paths): waiting for the
    // archive, or not archived at all when reception ended.
    std::vector<std::string> waiting;
    ArchiveStatus last;  // the last attempt's outcome
  };
  State Status() const;

 private:
  void Attempt();

  std::string location_;
  ArchiveOptions options_;
  std::string label_;
  std::unique_ptr<Archive> archive_;
  std::vector<std::unique_ptr<CaptureFollower>> followers_;  // oldest first
  std::string seen_;                                         // the last capture told of
  std::string current_;  // the capture being written; empty between passes
  ArchiveStatus last_;
  uint64_t archivedBefore_ = 0;  // by followers already done and dropped
};

}  // namespace vorna3
