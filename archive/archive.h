// The mission archive: every frame ever imported or received live, kept with
// its reception time and its sources, the decoded values of its telemetry,
// and the passes they make up. One narrow interface, so that the front ends
// do not know which database holds it: an embedded SQLite file (a station's
// own archive) or a PostgreSQL database that many stations write into (a
// team archive); OpenArchive picks one by location.
//
// What the archive promises, whatever holds it:
// - A frame is its unescaped bytes (without the KISS command byte), its
//   reception time in UTC milliseconds (or an estimate, marked as such) and
//   every source that had it. The same frame twice is one frame: equal bytes
//   with reception times less than 60 s apart.
// - A telemetry frame keeps the values a load gives it (Decoder::Fields of
//   the frame as it was decoded), so that a channel's trend over a pass
//   equals that pass's history, sample for sample, past the 1000 samples of
//   a load.
// - A pass is a run of frames with no gap longer than the pass gap between
//   reception times; passes are cut anew when frames fill a gap.
// - Frames, values, passes and a source's progress change together in one
//   transaction: a program killed at any moment leaves a sound archive with
//   everything committed before.
//
// An Archive object is used by one thread at a time; open one per thread.
//
// A station sends its archive's frames to a team archive: the station's
// archive hands out what it has not yet sent to that team archive and keeps
// how far it got, moved on only after the team archive committed them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vorna3 {

class FrameBatch;

// Milliseconds since 1970-01-01 00:00:00 UTC.
using UtcMillis = int64_t;

// The times from `from` (included) to `to` (excluded).
struct TimeSpan {
  UtcMillis from = std::numeric_limits<UtcMillis>::min();
  UtcMillis to = std::numeric_limits<UtcMillis>::max();
  bool Contains(UtcMillis t) const { return t >= from && t < to; }
  bool operator==(const TimeSpan&) const = default;
};
inline constexpr TimeSpan kWholeMission{};

// How a source's frames were read.
enum class SourceKind : uint8_t {
  Capture = 1,    // a KISS capture, read as "Open Kissfile" reads it
  ServerLog = 2,  // a server log, read as "Open Serverlog" reads it
  Live = 3,       // the capture of a live pass, followed while it was written
  Station = 4,    // a station's archive, sent to a team archive (path: the station's name)
};

// Where frames came from. `kind` and `path` identify the source: importing
// the same file again continues or repeats that source.
struct SourceInfo {
  SourceKind kind = SourceKind::Capture;
  std::string path;   // the file the frames were read from, absolute
  std::string label;  // what the pass list names: the file's name, or the server of a live pass
};

// What went wrong, for the front end to decide what to do (a busy archive is
// tried again later; anything else is told to the user).
enum class ArchiveFault : uint8_t {
  None,
  Busy,          // another program held the archive longer than the busy timeout
  Missing,       // no archive at the location (and none was to be made)
  NotAnArchive,  // the file is not an archive of this program (nothing was changed)
  Newer,         // made by a newer version of this program (nothing was changed)
  Corrupt,       // the database or its contents are damaged
  Unwritable,    // read-only file or folder, or the disk is full
  Input,         // a file to import could not be read
  Failed,        // anything else the database reported
  Unreachable,   // the database server could not be reached, or the connection was lost
};

struct ArchiveStatus {
  ArchiveFault fault = ArchiveFault::None;
  std::string message;  // one line for the user: what failed, where and why
  bool ok() const { return fault == ArchiveFault::None; }
};

// An import of one source (a file, or a live pass) into the archive. A run
// that is undone takes back everything it added.
using RunId = int64_t;

// A source's fingerprint: how the archive knows the file is the one whose
// progress it recorded (a capture that grew is the same file; one that was
// replaced is not).
inline constexpr uint64_t kFingerprintHeadBytes = 4096;
struct SourceFingerprint {
  uint64_t size = 0;
  uint64_t headHash = 0;   // of the first bytes (up to kFingerprintHeadBytes)
  UtcMillis modified = 0;  // the file's modification time: the estimate for unknown times
};

// Where a run starts.
struct RunStart {
  RunId run = 0;
  // Frames of the source (in the order it holds them) already archived by
  // earlier runs: skipped by this one. 0 when the file is new or changed.
  uint64_t framesDone = 0;
  // The reception time given to frames without one: the file's
  // modification time when it was first imported.
  UtcMillis estimatedTime = 0;
  bool complete = false;  // an earlier run reached the end of the source
};

// What adding frames did.
struct AddCounts {
  uint64_t frames = 0;           // data frames offered
  uint64_t telemetryFrames = 0;  // of them, telemetry
  uint64_t added = 0;            // new to the archive
  uint64_t archived = 0;         // already there (the same frame, maybe from another source)
  uint64_t estimated = 0;        // with an estimated reception time
  AddCounts& operator+=(const AddCounts& o) {
    frames += o.frames;
    telemetryFrames += o.telemetryFrames;
    added += o.added;
    archived += o.archived;
    estimated += o.estimated;
    return *this;
  }
};

// A pass as the pass list shows it.
struct PassInfo {
  UtcMillis start = 0;  // the reception time of its first frame
  UtcMillis end = 0;    // and of its last
  uint64_t frames = 0;
  uint64_t telemetryFrames = 0;
  std::vector<std::string> sources;  // labels, in the order the sources were first archived
};

// One sample of a channel.
struct TrendSample {
  UtcMillis time = 0;
  double value = 0;
};

// The samples of a channel in one span of a trend. An empty bucket has count
// 0 and no meaningful minimum, maximum or mean.
struct Bucket {
  UtcMillis start = 0;  // included
  UtcMillis end = 0;    // excluded
  uint64_t count = 0;
  double min = 0;
  double max = 0;
  // The sum of the samples (exactly, then rounded once) divided by the
  // count: the same whatever the archive's tiles, in any order.
  double mean = 0;
};

// A telemetry frame's values of the channels asked for.
struct ExportRow {
  UtcMillis time = 0;
  std::span<const double> values;    // one per channel asked for
  std::span<const uint8_t> present;  // 1 where the frame carries that channel
};

// A frame as the archive holds it.
struct StoredFrame {
  UtcMillis time = 0;
  bool estimatedTime = false;
  int command = -1;  // the KISS command byte; -1 for a server log line
  bool telemetry = false;
  std::span<const uint8_t> bytes;  // unescaped, without the command byte
};

// The whole archive at a glance (the window's status line).
struct ArchiveSummary {
  uint64_t bytesOnDisk = 0;
  uint64_t passes = 0;
  uint64_t frames = 0;
  uint64_t telemetryFrames = 0;
  uint64_t sources = 0;
  UtcMillis first = 0;  // the earliest and latest reception time; 0 when empty
  UtcMillis last = 0;
};

// A source and how far it is archived.
struct SourceProgress {
  SourceInfo source;
  uint64_t framesDone = 0;
  bool complete = false;
};

// What `check` found: empty when the archive is sound.
struct CheckReport {
  std::vector<std::string> problems;
  uint64_t framesChecked = 0;
};

class Archive {
 public:
  virtual ~Archive() = default;

  // The location it was opened at (a path, later a URL).
  virtual const std::string& Location() const = 0;

  // ---- Writing ----

  // Starts a run of `source`: tells where it stands.
  virtual ArchiveStatus BeginRun(const SourceInfo& source, const SourceFingerprint& fingerprint,
                                 RunStart& out) = 0;
  // Adds frames of the run, in the order the source holds them, and records
  // that the source's first `framesDone` frames are archived: all in one
  // transaction, or nothing. Frames archived before (equal bytes, less than
  // 60 s apart) are not added again; this source is remembered as one that
  // had them.
  virtual ArchiveStatus Add(RunId run, const FrameBatch& batch, uint64_t framesDone,
                            AddCounts& counts) = 0;
  // The run reached the end of its source.
  virtual ArchiveStatus FinishRun(RunId run) = 0;
  // Takes back everything the run added: the archive is as it was before it
  // began (frames other sources also had stay, with those sources).
  virtual ArchiveStatus UndoRun(RunId run) = 0;

  // ---- Reading ----

  // Every pass, oldest first.
  virtual ArchiveStatus Passes(std::vector<PassInfo>& out) = 0;
  // The reception times of the first and the last sample of `channel` in
  // `span`, as out.from and out.to (both are sample times: the last sample
  // lies at out.to, not before it); false in `found` when there is none.
  virtual ArchiveStatus SampleSpan(int channel, TimeSpan span, TimeSpan& out, bool& found) = 0;
  // Every sample of `channel` in `span`, in time order (frames with equal
  // times in the order they were archived), handed over in pieces; `take`
  // returns false to stop.
  virtual ArchiveStatus Samples(int channel, TimeSpan span,
                                const std::function<bool(std::span<const TrendSample>)>& take) = 0;
  // `span` cut into `count` spans as equal as whole milliseconds allow
  // (span i starts at from + i * (to - from) / count), each with its samples
  // of `channel` summed up; empty spans included.
  virtual ArchiveStatus Buckets(int channel, TimeSpan span, int count,
                                std::vector<Bucket>& out) = 0;
  // Every telemetry frame in `span` that carries at least one of
  // `channels`, in time order, with those channels' values.
  virtual ArchiveStatus Export(TimeSpan span, std::span<const int> channels,
                               const std::function<bool(const ExportRow&)>& take) = 0;
  // Every frame in `span`, in time order (to load a pass as a capture).
  virtual ArchiveStatus Frames(TimeSpan span,
                               const std::function<bool(const StoredFrame&)>& take) = 0;
  virtual ArchiveStatus Summary(ArchiveSummary& out) = 0;
  virtual ArchiveStatus Sources(std::vector<SourceProgress>& out) = 0;
  // The database's own integrity check, then the archive's invariants:
  // passes, values and summaries agree with the frames, no frame twice.
  virtual ArchiveStatus Check(CheckReport& out) = 0;

  // ---- Sending to a team archive ----

  // What the archive is, the same for every program that opens it wherever
  // it is reached from: a team archive's own id. Empty for an archive that
  // is not shared.
  virtual std::string Identity() const { return {}; }
  // Frames not yet sent to the team archive `team` (its Identity, reached
  // at `location`, its URL, remembered for Waiting), oldest archived first,
  // about `maxFrames` of them (whole pieces as the archive keeps them) with
  // their values; `upTo` is where they end, for MarkSent. An empty batch:
  // nothing waits.
  virtual ArchiveStatus UnsentFrames(const std::string& team, const std::string& location,
                                     size_t maxFrames, FrameBatch& out, int64_t& upTo);
  // The frames UnsentFrames handed out up to `upTo` (`frames` of them) are
  // in the team archive `team`: not handed out again for it. What the
  // archive took in meanwhile in their place is handed out again.
  virtual ArchiveStatus MarkSent(const std::string& team, int64_t upTo, uint64_t frames);
  // How many frames wait for the team archive `team`, or (with `team`
  // empty) for the one last reached at `location`; every frame when none
  // was ever sent there.
  virtual ArchiveStatus Waiting(const std::string& team, const std::string& location,
                                uint64_t& frames);
};

struct ArchiveOptions {
  // Made when there is none at the location (the first use), with its
  // folder; otherwise a missing archive is ArchiveFault::Missing.
  bool create = true;
  std::chrono::minutes passGap{15};
  // How long to wait for another program's lock before giving up with
  // ArchiveFault::Busy.
  std::chrono::milliseconds busyTimeout{5000};
  // Asked while waiting for a database server (to connect, or for a
  // statement): true gives up at once with a failure. Unset: never.
  std::function<bool()> stop;
};

// Opens the archive at `location`: a file path (SQLite), or a PostgreSQL
// URL (postgresql://user@host:5432/db?sslmode=require, postgres://…, as
// libpq reads them; without a password: libpq takes it from ~/.pgpass,
// PGPASSFILE, a service file or the environment). An archive of an older
// version is brought up to date; a newer one, a file or database that is not
// an archive or a damaged one is refused unchanged. nullptr with `status`
// set on failure.
std::unique_ptr<Archive> OpenArchive(const std::string& location, const ArchiveOptions& options,
                                     ArchiveStatus& status);

}  // namespace vorna3
