// The files the user asks for after a load: the TLM report of the values on
// display and the CSV file of every frame of the last load, both written next
// to the input file.
//
// Both are 8-bit text (Latin-1) with CR LF line ends, written through a
// temporary file that replaces the target only when everything was written,
// so a failed write leaves an existing file as it was. Neither ever replaces
// the input file itself.
#pragma once

#include <QByteArray>
#include <string>
#include <string_view>

#include "sources/session.h"

namespace vorna3 {

inline constexpr std::string_view kNoInputFile = "no input file";

// What a write command did, and the status line text that says so.
struct WriteResult {
  enum class Outcome {
    NoInputFile,  // InputPath is empty: nothing attempted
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

// The TLM report of what the display shows now: title, text message, and one
// line per pair of defined channels (i, i + 1), odd i.
QByteArray TLMReportText(const Session& s);

// "Write TLM File": the report next to the input file, extension ".tlm".
WriteResult WriteTLMFile(const Session& s);

// The CSV header: every defined channel's name followed by ";", then CR LF.
QByteArray CSVHeaderLine();

// "Write CSV File": the header, then one line per telemetry frame of the last
// load command; each defined channel's column holds the text the display
// would show for the value this frame decoded for it, or nothing. Every
// column is closed by ";".
WriteResult WriteCSVFile(const Session& s);

}  // namespace vorna3
