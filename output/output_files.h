// What the writers share: the result of a write command, and the paths of
// the files written next to the input file.
//
// Every file is written through a temporary that replaces the target only
// when everything was written, so a failed write leaves an existing file as
// it was. No writer ever replaces the input file itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "output/save_file.h"

namespace vorna3 {

inline constexpr std::string_view kNoInputFile = "no input file";

// What a write command did, and the status line text that says so.
struct WriteResult {
  enum class Outcome {
    NoInputFile,  // the input path is empty: nothing attempted
    Written,      // the file is complete on disk
    Refused,      // the derived path is the input file: nothing written
    Failed,       // could not be written; an existing file is unchanged
  };
  Outcome outcome = Outcome::NoInputFile;
  std::string path;    // the file written or meant; empty without an input file
  std::string status;  // "<path> has been written", "no input file", or why not
  bool Written() const { return outcome == Outcome::Written; }
};

// `path` with the extension of its file name (from the last dot of the file
// name on) replaced by `extension` (given with its dot, ".tlm"); a file name
// without a dot gets `extension` appended. Dots in directory names stay.
std::string ReplaceExtension(std::string_view path, std::string_view extension);

// The file name part of `path` (after the last directory separator).
std::string_view FileNameOf(std::string_view path);

// Saves what `produce` writes to `path`, replacing an existing file only
// when every byte was written. The status is "<path> <done>", or
// "<path> <notDone>: <why>".
WriteResult SaveReported(const std::string& path,
                         const std::function<bool(const ChunkSink&)>& produce,
                         std::string_view done = "has been written",
                         std::string_view notDone = "could not be written");
// The same for bytes already made.
WriteResult SaveReported(const std::string& path, std::string_view bytes,
                         std::string_view done = "has been written",
                         std::string_view notDone = "could not be written");

// True, with `result` saying so, when `path` is the input file itself:
// nothing may be written there.
bool RefusedAsInput(const std::string& path, const std::string& inputPath, WriteResult& result);

// The steps "Write TLM File" and "Write CSV File" share: without an input
// file, "no input file". Otherwise derives the path from `inputPath` and
// `extension`, refuses the input file itself, and saves what `produce`
// writes; the status says "<path> has been written" or why not.
WriteResult WriteNextToInput(const std::string& inputPath, std::string_view extension,
                             const std::function<bool(const ChunkSink&)>& produce);

}  // namespace vorna3
