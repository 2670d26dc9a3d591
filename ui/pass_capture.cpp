/*
 * Writes an archived pass as a KISS capture file and answers questions about where a sample falls
 * in a pass. WritePassCapture reads the pass's stored frames from the archive in time order and
 * encodes each with AppendKissFrame. A frame whose time is not estimated is preceded by an 8-byte
 * timestamp frame. The encoded bytes collect in a buffer that is handed to SaveFile's sink in
 * pieces. SampleNumberInPass and FirstSampleTime walk a channel's samples through
 * Archive::Samples, counting them or stopping at the first one.
 */
#include "ui/pass_capture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>
#include <algorithm>
#include <limits>

#include "decoding/kiss_bytes.h"
#include "output/save_file.h"
#include "ui/load_feedback.h"

namespace vorna3::ui {

namespace {

// The buffer is handed over once it reaches this size, so a piece can exceed it by the last frame
// appended; 1 << 20 is 1,048,576 bytes.
constexpr size_t kChunkBytes = 1 << 20;  // handed to the file in pieces of about this size
// Used as the command byte for stored frames whose command is negative.
constexpr uint8_t kDataCommand = 0;

}  // namespace

std::string PassCapturePath(UtcMillis passStart) {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                      QStringLiteral("/vorna3/passes");
  const QString name = QDateTime::fromMSecsSinceEpoch(passStart, Qt::UTC)
                           .toString(QStringLiteral("'pass_'yyyyMMdd_HHmmss'.kss'"));
  return PathBytes(dir + u'/' + name);
}

// The command byte is escaped like the payload, so FEND can appear only as the two delimiters; a
// payload holding one kFend byte becomes FEND, command, FESC, TFEND, FEND.
void AppendKissFrame(std::string& out, uint8_t command, std::span<const uint8_t> bytes) {
  out += static_cast<char>(kFend);
  const auto put = [&out](uint8_t b) {
    if (b == kFend) {
      out += static_cast<char>(kFesc);
      out += static_cast<char>(kTfend);
    } else if (b == kFesc) {
      out += static_cast<char>(kFesc);
      out += static_cast<char>(kTfesc);
    } else {
      out += static_cast<char>(b);
    }
  };
  put(command);
  for (const uint8_t b : bytes) put(b);
  out += static_cast<char>(kFend);
}

ArchiveStatus WritePassCapture(Archive& archive, const PassInfo& pass, const std::string& path,
                               std::string& writeError) {
  // The result of mkpath is not checked; a folder that could not be made shows up as SaveFile
  // failing.
  QDir().mkpath(QFileInfo(PathText(path)).absolutePath());
  ArchiveStatus status;
  const bool saved = SaveFile(
      path,
      [&](const ChunkSink& sink) {
        std::string out;
        bool written = true;
        status = archive.Frames({pass.start, pass.end + 1}, [&](const StoredFrame& f) {
          if (!f.estimatedTime) {
            // Big-endian: byte 0 takes bits 56 to 63 of the time and byte 7 bits 0 to 7, so a time
            // of 0x0102 gives six zero bytes, then 0x01, then 0x02.
            uint8_t stamp[8];
            for (int i = 0; i < 8; ++i)
              stamp[i] = static_cast<uint8_t>(static_cast<uint64_t>(f.time) >> (56 - 8 * i));
            AppendKissFrame(out, kTimestampCommand, stamp);
          }
          AppendKissFrame(out, f.command >= 0 ? static_cast<uint8_t>(f.command) : kDataCommand,
                          f.bytes);
          // Once a sink call fails, `written` stays false and the callback returns false, which
          // asks the archive to stop sending frames.
          if (out.size() >= kChunkBytes) {
            written = sink(out);
            out.clear();
          }
          return written;
        });
        // The remainder, which may be empty, is written only if every earlier piece and the
        // archive read succeeded.
        return written && status.ok() && sink(out);
      },
      writeError);
  // An archive failure is reported only through the returned status, so writeError is cleared; a
  // failed save with no message gets a generic one.
  if (!status.ok())
    writeError.clear();
  else if (!saved && writeError.empty())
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
  // Example: 41 samples in the span give number 42; a count of INT_MAX or more is capped at
  // INT_MAX.
  number = static_cast<int>(std::min<uint64_t>(before + 1, std::numeric_limits<int>::max()));
  return status;
}

ArchiveStatus FirstSampleTime(Archive& archive, int channel, TimeSpan span, UtcMillis& time,
                              bool& found) {
  found = false;
  // Empty batches are skipped; the first sample of the first non-empty batch is taken, and
  // returning false stops the walk. When nothing is found, `time` is left as it was.
  return archive.Samples(channel, span, [&](std::span<const TrendSample> s) {
    if (s.empty()) return true;
    time = s.front().time;
    found = true;
    return false;
  });
}

}  // namespace vorna3::ui
