// Splitting a KISS byte stream that arrives in pieces into frames.
//
// Every FEND (C0) ends the frame before it and starts the next; bytes before
// the first FEND are discarded and two FENDs in a row make no frame. A frame
// may be split across pieces anywhere, also between a FESC and its partner:
// frames are handed out still escaped, once their closing FEND has come.
//
//   piece 1: 33 C0 00 82 A0 DB      piece 2: DC 41 C0 C0 09 ...
//            ^^ discarded           frame "00 82 A0 DB DC 41" is handed out here
//
// The framer knows nothing of files, sockets or decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "decoding/kiss_bytes.h"

namespace vorna3 {

class KissFramer {
 public:
  static constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

  // A frame that grows past `maxFrame` escaped bytes without its closing
  // FEND is dropped: the framer skips to the next FEND and counts what it
  // skipped, so the partial frame it holds stays bounded.
  explicit KissFramer(size_t maxFrame = kUnbounded) : maxFrame_(maxFrame) {}

  // Calls `frame(std::span<const uint8_t>)` for every frame closed in
  // `piece`: its escaped bytes, command byte first, without the FENDs.
  template <class OnFrame>
  void Feed(std::span<const uint8_t> piece, OnFrame&& frame);

  // The end of a file: a frame it cut off is still a frame.
  template <class OnFrame>
  void End(OnFrame&& frame) {
    if (!partial_.empty() && !skipping_) frame(std::span<const uint8_t>(partial_));
    Reset();
  }

  // A broken-off stream: the frame in progress is dropped and counted.
  void Drop() {
    if (!partial_.empty() && !skipping_) ++droppedPartials_;
    Reset();
  }

  // True between frames: no frame in progress (the next byte after a FEND
  // starts one).
  bool BetweenFrames() const { return seenFend_ && partial_.empty() && !skipping_; }
  // Takes `bytes` as the start of the frame in progress (read elsewhere).
  void ContinueFrame(std::span<const uint8_t> bytes) {
    seenFend_ = true;
    Append(bytes.data(), bytes.data() + bytes.size());
  }

  // Counts a whole frame of `escapedBytes` that was found too long to hold.
  void SkipFrame(size_t escapedBytes) {
    skippedBytes_ += escapedBytes;
    ++oversizeFrames_;
  }
  size_t MaxFrame() const { return maxFrame_; }

  // Bytes thrown away: before the first FEND and of frames too long to hold.
  uint64_t SkippedBytes() const { return skippedBytes_; }
  // Frames dropped for their length, and partial frames dropped by Drop().
  uint64_t OversizeFrames() const { return oversizeFrames_; }
  uint64_t DroppedPartials() const { return droppedPartials_; }
  size_t PartialSize() const { return partial_.size(); }

 private:
  void Reset() {
    seenFend_ = false;
    partial_.clear();
    skipping_ = false;
  }
  void Append(const uint8_t* p, const uint8_t* end) {
    const size_t n = static_cast<size_t>(end - p);
    if (skipping_) {
      skippedBytes_ += n;
      return;
    }
    if (n > maxFrame_ - partial_.size()) {
      skippedBytes_ += partial_.size() + n;
      partial_.clear();
      partial_.shrink_to_fit();
      skipping_ = true;
      ++oversizeFrames_;
      return;
    }
    partial_.insert(partial_.end(), p, end);
  }

  size_t maxFrame_;
  bool seenFend_ = false;
  bool skipping_ = false;  // inside a frame too long to hold, until its FEND
  std::vector<uint8_t> partial_;
  uint64_t skippedBytes_ = 0;
  uint64_t oversizeFrames_ = 0;
  uint64_t droppedPartials_ = 0;
};

template <class OnFrame>
void KissFramer::Feed(std::span<const uint8_t> piece, OnFrame&& frame) {
  if (piece.empty()) return;
  const uint8_t* p = piece.data();
  const uint8_t* const end = p + piece.size();
  if (!seenFend_) {
    const uint8_t* fend = FindFend(p, end);
    if (fend == end) {
      skippedBytes_ += piece.size();
      return;
    }
    skippedBytes_ += static_cast<size_t>(fend - p);
    seenFend_ = true;
    p = fend + 1;
  }
  while (p < end) {
    const uint8_t* fend = FindFend(p, end);
    if (fend == end) {
      Append(p, end);
      return;
    }
    if (skipping_) {
      skippedBytes_ += static_cast<size_t>(fend - p);
      skipping_ = false;
    } else if (!partial_.empty()) {
      Append(p, fend);
      if (!skipping_) frame(std::span<const uint8_t>(partial_));
      skipping_ = false;
      partial_.clear();
    } else if (fend - p > 0) {
      if (static_cast<size_t>(fend - p) > maxFrame_) {
        skippedBytes_ += static_cast<size_t>(fend - p);
        ++oversizeFrames_;
      } else {
        frame(std::span<const uint8_t>(p, fend));
      }
    }
    p = fend + 1;
  }
}

}  // namespace vorna3
