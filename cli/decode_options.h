// Command line of vorna3-decode.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace vorna3 {

struct DecodeOptions {
  bool serverLog = false;
  bool frameLog = false;
  bool hexDump = false;
  bool census = false;
  std::optional<int> history;  // channel number
  int sample = 1;              // sample index after the load
  bool values = false;         // print the value display
  bool tlm = false;            // "Write TLM File"
  bool csv = false;            // "Write CSV File"
  bool help = false;
  std::string limitsFile;  // --limits: limits.ini to apply
  bool alarms = false;     // --alarms: print each crossing of a limit
  std::vector<std::string> files;

  // Live reception instead of files.
  enum class Live { None, Server, Serial, StandardInput };
  Live live = Live::None;
  std::string liveTarget;                       // HOST:PORT or DEVICE[:SPEED]
  std::string recordDir;                        // --record: where pass captures go
  bool reconnect = false;                       // --reconnect
  int passGapMinutes = kDefaultPassGapMinutes;  // --pass-gap
  std::string archive;                          // --archive: the mission archive for the passes

  // Frames forwarded to telemetry collectors.
  std::vector<std::string> forwardUrls;       // --forward (repeatable)
  std::string callsign;                       // --callsign
  std::optional<double> latitude, longitude;  // --location LAT,LON
  std::optional<int> noradId;                 // --norad
  bool forwardDryRun = false;                 // --forward-dry-run
};

extern const char* const kDecodeUsage;

// Parses argv[1..]; returns false with `error` set on a usage error.
bool ParseDecodeOptions(const std::vector<std::string>& args, DecodeOptions& out,
                        std::string& error);

}  // namespace vorna3
