// The steps that "Write TLM File" and "Write CSV File" share.
#pragma once

#include <string_view>

#include "output/output_files.h"
#include "output/save_file.h"

namespace vorna3 {

// Without an input file: "no input file". Otherwise derives the path from
// InputPath and `extension`, refuses the input file itself, and saves what
// `produce` writes.
WriteResult WriteNextToInput(const Session& s, std::string_view extension,
                             const std::function<bool(const ChunkSink&)>& produce);

}  // namespace vorna3
