/*
 * Imports one file as a run. BeginRun gives the run's estimated time and the frames already
 * archived. A fresh session's load command then feeds every frame into an ArchiveTap, whose onFull
 * callback adds each batch with the count of frames taken. A failed Add or a cancel stops the tap;
 * in the end a failure is returned, a cancel undoes the run, and otherwise the run is finished.
 */
#include "archive/importer.h"

#include <functional>

#include "archive/archive_tap.h"
#include "archive/source_file.h"
#include "session/session.h"

namespace vorna3 {

namespace {

// Hands the tap to the load command.
class TapObserver : public LoadObserver {
 public:
  explicit TapObserver(ArchiveTap& tap) : tap_(tap) {}
  FrameTap* Tap() override { return &tap_; }

 private:
  ArchiveTap& tap_;
};

}  // namespace

ArchiveStatus ImportFile(Archive& archive, const std::string& path, SourceKind kind,
                         ImportReport& report, ImportProgress* progress) {
  // Reset first, so an early return reports no counts from an earlier call.
  report = {};
  SourceFile file;
  if (std::string error; !file.Stat(path, error)) return {ArchiveFault::Input, path + ": " + error};

  RunStart start;
  const SourceInfo source{kind, file.AbsolutePath(), file.Name()};
  if (ArchiveStatus st = archive.BeginRun(source, file.Fingerprint(), start); !st.ok()) return st;
  report.run = start.run;

  Session session;
  ArchiveTap tap(session.decoder, start.estimatedTime, start.framesDone);
  ArchiveStatus failed;
  bool cancelled = false;
  // Runs at each full batch and once at the end; once the tap is stopped it adds nothing.
  const auto flush = [&] {
    if (tap.Stopped() || tap.Batch().empty()) return;
    AddCounts added;
    failed = archive.Add(start.run, tap.Batch(), tap.FramesTaken(), added);
    tap.Batch().clear();
    if (!failed.ok()) {
      tap.Stop();
      return;
    }
    report.counts += added;
    if (progress) {
      // The share is bytes taken over the file's size, capped at 1; an empty file counts as done.
      progress->Progress(file.Size() ? std::min(1.0, static_cast<double>(tap.BytesTaken()) /
                                                         static_cast<double>(file.Size()))
                                     : 1.0);
      if (progress->Cancelled()) {
        cancelled = true;
        tap.Stop();
      }
    }
  };
  tap.onFull = flush;

  TapObserver observer(tap);
  // The chooser answers the load command with this one path, as a file dialog would.
  const FileChooser chooser = [&] { return std::optional<std::vector<std::string>>({path}); };
  const LoadReport load = kind == SourceKind::ServerLog ? OpenServerlog(session, chooser, &observer)
                                                        : OpenKissfile(session, chooser, &observer);
  // A load failure stops the tap, so the final flush adds nothing and the Input fault is returned.
  if (!load.failedFile.empty()) {
    tap.Stop();
    failed = {ArchiveFault::Input, path + ": " + load.failure};
  }
  flush();
  report.counts += tap.Skipped();
  if (!failed.ok()) return failed;
  // UndoRun takes back every batch this run added, leaving the archive as it was before the file.
  if (cancelled) {
    report.cancelled = true;
    return archive.UndoRun(start.run);
  }
  if (progress) progress->Progress(1.0);
  return archive.FinishRun(start.run);
}

}  // namespace vorna3
