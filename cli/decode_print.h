// What vorna3-decode prints: its output buffer, the frame log and hex dump
// lines, the limit crossings, the value display and the outputs at the end
// of a load, shared by the file and the live runs.
#pragma once

#include <cstdio>
#include <string>

#include "cli/decode_options.h"
#include "cli/out.h"
#include "session/limit_log.h"
#include "session/limits.h"
#include "session/session.h"

namespace vorna3::cli {

// Frame log and hex dump lines from where the last call stopped.
class FramePrinter {
 public:
  FramePrinter(const DecodeOptions& opt, const Decoder& d) : opt_(opt), d_(d) {}
  void PrintNew(Out& out);

 private:
  const DecodeOptions& opt_;
  const Decoder& d_;
  size_t frames_ = 0;
  size_t hexLines_ = 0;
};

// Crossings of limits, sample by sample in the order the frames came (the
// window's Limits tab follows them the same way): the lines of --alarms. A
// live pass starts with every channel nominal.
class AlarmPrinter {
 public:
  AlarmPrinter(const LimitTable& limits, const Decoder& d) : log_(limits, 4096), d_(d) {}
  // A new pass has started at the current load's first frame.
  void NewPass() { log_.NewPass(d_, d_.CurrentLoad().first); }
  void PrintNew(Out& out);

 private:
  LimitLog log_;  // keeps a few events: they are printed as they come
  const Decoder& d_;
  size_t printed_ = 0;
};

// Reads --limits; bad lines are said on standard error. False when the file
// cannot be read.
bool ReadLimits(const DecodeOptions& opt, LimitTable& out);

// A live run keeps no frame it no longer needs, so that its memory stays
// bounded however long it runs: printed lines are let go of at once, and only
// --csv, which writes every frame of the last pass at the end, keeps the
// frames of the pass going on.
void ForgetPrinted(Decoder& d, const DecodeOptions& opt);

// The outputs that need the whole load. Returns false when a requested file
// could not be written.
bool PrintEndOfLoad(Out& out, Session& s, const DecodeOptions& opt);

// "N samples dropped: …" on standard error, when any were.
void TellDropped(uint64_t droppedSamples);

// Follows a live stream (decode_live.cpp); the exit status.
int FollowLive(const DecodeOptions& opt);

}  // namespace vorna3::cli
