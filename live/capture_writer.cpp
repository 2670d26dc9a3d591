/*
 * Records a pass to a file without overwriting any existing one: Open picks a free name from the
 * pass's UTC start, Append gathers bytes in memory, Write hands them to the file in one call, and
 * Close finishes. A failed write closes the file, so later Append and Write calls do nothing until
 * the next Open.
 */
#include "live/capture_writer.h"

#include <QDir>

#include "decoding/time_table.h"

namespace vorna3 {

std::string CaptureName(uint64_t unixMillis) {
  char utc[19];  // "2024-05-17 09:41:23"
  FormatUtcSeconds(unixMillis / 1000, utc);
  std::string name = "VORNA3_";
  // Dashes and colons are dropped and the space becomes '_', so "YYYY-MM-DD hh:mm:ss" gives
  // VORNA3_YYYYMMDD_hhmmss.
  for (int i = 0; i < 19; ++i) {
    if (utc[i] == ' ')
      name += '_';
    else if (utc[i] != '-' && utc[i] != ':')
      name += utc[i];
  }
  return name + ".kss";
}

bool CaptureWriter::Open(const std::string& dir, uint64_t unixMillis) {
  Close();
  error_.clear();
  const QString folder = QString::fromStdString(dir);
  QDir().mkpath(folder);
  const std::string name = CaptureName(unixMillis);
  // The name minus its four-character ".kss", for the numbered names.
  const std::string stem = name.substr(0, name.size() - 4);
  // Names tried: the plain name, then stem_1 up to stem_99; NewOnly makes open fail on any name
  // that exists.
  for (int n = 0; n < 100; ++n) {
    const std::string path = dir + "/" + (n == 0 ? name : stem + "_" + std::to_string(n) + ".kss");
    file_.setFileName(QString::fromStdString(path));
    if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
      path_ = path;
      return true;
    }
    // Open failed on a name no file has, so the cause is not a taken name and the search stops
    // with Qt's reason.
    if (!file_.exists()) {
      error_ = path + " could not be created: " + file_.errorString().toStdString();
      return false;
    }
  }
  error_ = dir + "/" + name + " could not be created: too many captures";
  return false;
}

void CaptureWriter::Append(std::span<const uint8_t> bytes) {
  if (!file_.isOpen()) return;
  waiting_.insert(waiting_.end(), bytes.begin(), bytes.end());
  if (waiting_.size() >= kBlock) Write();
}

void CaptureWriter::Write() {
  if (waiting_.empty() || !file_.isOpen()) return;
  const qint64 size = static_cast<qint64>(waiting_.size());
  const qint64 n = file_.write(reinterpret_cast<const char*>(waiting_.data()), size);
  // The bytes are dropped even after a short write; Fail then closes the file, so Append keeps
  // nothing more.
  waiting_.clear();
  if (n != size) Fail("written");
  if (waiting_.capacity() > 4 * kBlock) waiting_.shrink_to_fit();  // after a burst
}

void CaptureWriter::Fail(const char* what) {
  error_ = path_ + " could not be " + what + ": " + file_.errorString().toStdString();
  file_.close();
}

void CaptureWriter::Close() {
  if (!file_.isOpen()) return;
  Write();
  // Write may have failed and closed the file already.
  if (!file_.isOpen()) return;
  if (!file_.flush()) return Fail("written");
  file_.close();
  if (file_.error() != QFileDevice::NoError) error_ = path_ + " could not be written";
  waiting_.clear();
  waiting_.shrink_to_fit();
}

}  // namespace vorna3
