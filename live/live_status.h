// What a live reception has to tell, as data, and the one function that puts
// it into words: the window's status line and vorna3-decode's standard error
// say the same things the same way.
#pragma once

#include <QString>
#include <string>

#include "live/live_reception.h"

namespace vorna3 {

struct LiveStatus {
  enum class State {
    Connecting,    // the first attempt is under way
    Connected,     // receiving
    Retrying,      // the first attempt failed; trying again
    Reconnecting,  // the connection was lost; trying again
    Failed,        // the first attempt failed; reception is over
    Ended,         // the stream ended or the device went away; reception is over
    Disconnected,  // the user disconnected
  };
  State state = State::Connecting;
  QString where;    // "localhost:8001", "/dev/ttyUSB0 at 9600 Bd", "standard input"
  QString problem;  // why the last attempt failed or the stream ended
  LiveCounts counts;
  std::string capturePath;  // the capture being written; empty when none
  std::string captureError;
};

// How much room the words have.
enum class LiveWording {
  Full,     // everything
  Compact,  // shorter: the telemetry count left out
};

// "connected to localhost:8001 — 32 frames, 30 telemetry frames — recording
// VORNA3_20261213_042753.kss", "localhost:8001: connection lost,
// reconnecting…", "disconnected from localhost:8001 — 32 frames, …", each
// followed by what was dropped or skipped and a capture that failed.
QString LiveStatusText(const LiveStatus& status, LiveWording wording = LiveWording::Full);

// The end of a run: frames dropped and bytes skipped, or empty when nothing
// was. For vorna3-decode's standard error.
QString LiveLossText(const LiveCounts& counts);

// "1 frame", "2 frames".
QString CountText(uint64_t n, const char* one, const char* many);

}  // namespace vorna3
