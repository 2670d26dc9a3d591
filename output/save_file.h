// Writing a whole file through a temporary that replaces the target at the
// end, shared by the report, CSV and picture writers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vorna3 {

// Takes the next piece of the file's bytes; false once writing has failed.
using ChunkSink = std::function<bool(std::string_view bytes)>;

// Creates `path` (a native path, 8-bit as the system gives it) from what
// `produce` hands to its sink. The target is replaced only when every byte
// was written; otherwise it is left as it was and `error` tells why.
bool SaveFile(const std::string& path, const std::function<bool(const ChunkSink&)>& produce,
              std::string& error);

// True when `a` and `b` name the same file: equal texts, or one existing file
// reached through both.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace vorna3
