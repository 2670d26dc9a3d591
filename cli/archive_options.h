// Command line of vorna3-archive.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace vorna3 {

struct ArchiveCommand {
  enum class Kind { None, Import, Passes, Trend, Export, Check, Status, Send, Forward, Violations };
  Kind kind = Kind::None;
  bool help = false;
  std::optional<std::string> archive;  // --archive: a path, or a team archive's URL
  // import
  bool serverLog = false;
  std::vector<std::string> files;
  // trend, export
  int channel = 0;
  std::optional<UtcMillis> from, to;
  std::optional<int> buckets;
  std::vector<int> channels;  // --channels; empty: every channel
  // forward: the collectors and the station (conf.ini's when not given)
  std::vector<std::string> forwardUrls;
  std::optional<std::string> callsign;
  std::optional<double> latitude, longitude;
  std::optional<int> noradId;
  bool dryRun = false;
  // violations
  std::optional<std::string> limitsFile;
};

extern const char* const kArchiveUsage;

inline constexpr int kMaxBuckets = 1000000;

// Parses argv[1..]; false with `error` set on a usage error.
bool ParseArchiveCommand(const std::vector<std::string>& args, ArchiveCommand& out,
                         std::string& error);

}  // namespace vorna3
