/*
 * Turns an archived pass into a KISS capture file on disk and locates samples within a pass.
 * WritePassCapture first builds the whole capture in memory with CaptureOf and only then creates
 * the folder and writes the bytes with a single SaveFile sink call. SampleNumberInPass counts a
 * channel's samples from the pass start up to a time. FirstSampleTime stops at the first sample of
 * a span.
 */
#include "ui/pass_opening.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>
#include <algorithm>
#include <limits>

#include "archive/pass_capture.h"
#include "output/save_file.h"
#include "ui/load_feedback.h"

namespace vorna3::ui {

std::string PassCapturePath(UtcMillis passStart) {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                      QStringLiteral("/vorna3/passes");
  const QString name = QDateTime::fromMSecsSinceEpoch(passStart, Qt::UTC)
                           .toString(QStringLiteral("'pass_'yyyyMMdd_HHmmss'.kss'"));
  return PathBytes(dir + u'/' + name);
}

ArchiveStatus WritePassCapture(Archive& archive, const PassInfo& pass, const std::string& path,
                               std::string& writeError) {
  std::vector<uint8_t> kiss;
  // The upper bound is pass.end + 1, one millisecond past the pass's last time.
  const ArchiveStatus status = CaptureOf(archive, {pass.start, pass.end + 1}, kiss);
  // On an archive failure, nothing is written and no folder is made, and writeError is left
  // untouched.
  if (!status.ok()) return status;
  QDir().mkpath(QFileInfo(PathText(path)).absolutePath());
  if (!SaveFile(
          path,
          [&](const ChunkSink& sink) {
            // The whole capture goes to the sink in one call, so memory use grows with the size of
            // the pass.
            return sink(std::string_view(reinterpret_cast<const char*>(kiss.data()), kiss.size()));
          },
          writeError) &&
      writeError.empty())
    writeError = "could not be written";
  return status;
}

ArchiveStatus SampleNumberInPass(Archive& archive, int channel, const PassInfo& pass,
                                 UtcMillis time, int& number) {
  uint64_t before = 0;
  const ArchiveStatus status =
      archive.Samples(channel, {pass.start, time}, [&](std::span<const TrendSample> s) {
        before += s.size();
        return true;
      });
  // Example: 41 samples before `time` give number 42; the count is capped at INT_MAX before the
  // cast.
  number = static_cast<int>(std::min<uint64_t>(before + 1, std::numeric_limits<int>::max()));
  return status;
}

ArchiveStatus FirstSampleTime(Archive& archive, int channel, TimeSpan span, UtcMillis& time,
                              bool& found) {
  found = false;
  // Empty batches are skipped, and returning false ends the walk after the first sample; `time` is
  // left unchanged when none is found.
  return archive.Samples(channel, span, [&](std::span<const TrendSample> s) {
    if (s.empty()) return true;
    time = s.front().time;
    found = true;
    return false;
  });
}

}  // namespace vorna3::ui
