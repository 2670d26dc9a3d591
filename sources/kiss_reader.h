// Reader of KISS capture files.
//
// Standard KISS deframing: every FEND (C0) ends the frame before it and
// starts the next one; bytes before the first FEND are discarded, two FENDs
// in a row make no frame, and a frame cut off by the end of the file is still
// a frame. Escapes: DB DC -> C0, DB DD -> DB, DB followed by anything else is
// kept as both bytes.
//
//   C0 00 <frame> C0 09 <8 bytes, ms since 1970, big-endian> C0 00 <frame> C0
//      ^ data frame   ^ timestamp frame                        ^ data frame
//
// A timestamp frame (command byte 9) sets the reception time: exactly eight
// bytes after the command byte are milliseconds since 1970-01-01 UTC;
// any other length gives the 19 characters at positions 2..20.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "decoding/decoder.h"

namespace vorna3 {

// Decodes every frame of `bytes` into `d`. When a telemetry frame needs its
// hex dump line, `bytes` is moved into d.rawSources (the returned flag says
// whether it was kept).
bool ReadKissBytes(Decoder& d, ByteBuffer& bytes, size_t size);

// Reads the file at `path`; false with `error` set when it cannot be read.
bool ReadKissFile(Decoder& d, const std::string& path, std::string& error);

}  // namespace vorna3
