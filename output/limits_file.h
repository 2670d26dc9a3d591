// limits.ini on disk: read at start, and one channel's line set or removed
// when the user edits the limits in the window. The file's text and format
// are limits.h's; this reads and writes it.
//
//   ReadLimitsFile("~/.config/vorna3/limits.ini")   no file: no limits, no error
//   SetLimitsInFile(path, 197, {6.4, 6.8, 8.4, 8.6}) "197=6.4,6.8,8.4,8.6" replaces
//                                                    197's line, the rest stays
#pragma once

#include <string>
#include <string_view>

#include "session/limits.h"

namespace vorna3 {

inline constexpr std::string_view kLimitsFileName = "limits.ini";

// limits.ini beside the user's conf.ini: in UserConfigDir().
std::string UserLimitsPath();

// What reading limits.ini gave.
struct LimitsFileRead {
  LimitsFile limits;    // the limits, and the lines that were left out
  bool exists = false;  // the file is there (read or not)
  std::string error;    // why an existing file could not be read; empty when it was
};

// Reads and parses the file at `path`. A missing file gives no limits and no
// error.
LimitsFileRead ReadLimitsFile(const std::string& path);

// What setting a channel's limits in the file did.
struct LimitsFileWrite {
  bool written = false;
  std::string error;  // "cannot write PATH: REASON" when not written
  LimitsFile limits;  // the file's limits after the change (as before when not written)
};

// Sets `channel`'s line of the file at `path` to `limits`, or removes it for
// empty limits, keeping every other line and comment as it stands in the
// file now (edits made since it was read stay). Its folder is made when
// needed. The file is replaced only when the new text was written whole: a
// file that cannot be read or written is left as it was.
LimitsFileWrite SetLimitsInFile(const std::string& path, int channel, const ChannelLimits& limits);

}  // namespace vorna3
