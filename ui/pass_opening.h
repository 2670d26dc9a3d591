// A pass of the archive opened in the window: its frames written as a KISS
// capture (the archive layer's CaptureOf: each frame after a millisecond
// timestamp frame), which the window then loads as "Open Kissfile" loads any
// capture, so that the values, chart, hex dump, frame log, TLM and CSV work
// on it as on a file.
#pragma once

#include <string>

#include "archive/archive.h"

namespace vorna3::ui {

// Where the capture of a pass is written: "passes" in the program's cache
// folder (~/.cache/vorna3/passes), named after the pass's start in UTC:
// "pass_20240517_094123.kss".
std::string PassCapturePath(UtcMillis passStart);

// Writes the frames of `pass` to `path` (the folder made when needed). A
// failure of the archive is the status; one of the file is `writeError`.
ArchiveStatus WritePassCapture(Archive& archive, const PassInfo& pass, const std::string& path,
                               std::string& writeError);

// The number (from 1) that a load of the pass gives the sample of `channel`
// received at `time`: one more than the channel's samples in the pass before
// that time.
ArchiveStatus SampleNumberInPass(Archive& archive, int channel, const PassInfo& pass,
                                 UtcMillis time, int& number);

// The time of the first sample of `channel` in `span`; false in `found` when
// there is none.
ArchiveStatus FirstSampleTime(Archive& archive, int channel, TimeSpan span, UtcMillis& time,
                              bool& found);

}  // namespace vorna3::ui
