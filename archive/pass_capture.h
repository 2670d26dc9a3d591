// A span of the archive (a pass, typically) as a KISS capture, for the
// window to load it as "Open Kissfile" of its frames would: every frame after
// a timestamp frame of its reception time, with its command byte (0 for a
// server log line), escaped.
//
//   C0 09 <ms, 8 bytes big-endian> C0 C0 00 <frame> C0 ...
#pragma once

#include <cstdint>
#include <vector>

#include "archive/archive.h"

namespace vorna3 {

ArchiveStatus CaptureOf(Archive& archive, TimeSpan span, std::vector<uint8_t>& kiss);

}  // namespace vorna3
