// Import of captures and server logs into the archive. Each file is decoded
// exactly as a fresh "Open Kissfile" (or "Open Serverlog") of that file alone
// decodes it: the session's load command runs on a fresh session, and every
// frame the reader takes, not only telemetry, goes to the archive with its
// unescaped bytes.
//
// Reception times: a timestamp frame of eight bytes gives milliseconds; a
// text timestamp (or a server log line's time) "YYYY-MM-DD hh:mm:ss" is read
// as UTC. A frame with neither (or with a time that does not read) gets the
// file's modification time, marked as estimated.
//
// Frames go in by batches, each in its own transaction with the source's
// progress: an import killed at any moment and then repeated completes the
// file without doubles.
#pragma once

#include <string>

#include "archive/archive.h"

namespace vorna3 {

// Told how an import goes (the window's progress bar and Cancel button,
// vorna3-archive's progress bar).
class ImportProgress {
 public:
  virtual ~ImportProgress() = default;
  // The share of the file done so far, 0..1, after each batch.
  virtual void Progress(double fraction) { (void)fraction; }
  // Asked after each batch: true ends the import and takes back what it
  // added, leaving the archive as it was before this file.
  virtual bool Cancelled() { return false; }
};

struct ImportReport {
  AddCounts counts;        // frames of the file: read, telemetry, new, already archived, estimated
  bool cancelled = false;  // cancelled and taken back
  RunId run = 0;           // the run that imported it (Archive::UndoRun takes it back)
};

// Imports the file at `path` (a capture, or a server log for
// SourceKind::ServerLog). A file that cannot be read is ArchiveFault::Input.
ArchiveStatus ImportFile(Archive& archive, const std::string& path, SourceKind kind,
                         ImportReport& report, ImportProgress* progress = nullptr);

}  // namespace vorna3
