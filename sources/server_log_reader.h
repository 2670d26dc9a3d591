// Reader of server log files: one received frame per line,
//
//   2018-01-19 12:34:56 82A0A4A640...DBDC...
//   ^ 19 characters     ^ from character 21: the frame as hex text, still
//     reception time      KISS-escaped (DBDC -> C0, DBDD -> DB, uppercase only)
//
// The first hex byte goes to buffer position 2, so positions mean the same as
// for KISS captures. Every file counts its frames from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decoding/decoder.h"
#include "sources/frame_tap.h"

namespace vorna3 {

// The number written in `text` as hex: an optional "0x" or "&H" prefix, then
// leading hex digits after spaces, tabs and line feeds are dropped; 0 when
// there are none or the value does not fit 32 bits.
int32_t ParseHex(std::string_view text);

// Decodes every line of a server log's text; FrameCount starts from 0.
// `tap` is told of every line that holds a frame.
void ReadServerLogText(Decoder& d, std::string_view text, FrameTap* tap = nullptr);

// Reads the file at `path`; false with `error` set when it cannot be read.
bool ReadServerLog(Decoder& d, const std::string& path, std::string& error);
bool ReadServerLog(Decoder& d, const std::string& path, std::string& error, FrameTap* tap);

}  // namespace vorna3
