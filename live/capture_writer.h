// The capture of a live pass: the bytes the stream reader hands over, in a
// file that "Open Kissfile" reads back as the pass was shown.
#pragma once

#include <QFile>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorna3 {

// "VORNA3_20240517_094123.kss" for a pass whose first frame came at
// `unixMillis` (UTC).
std::string CaptureName(uint64_t unixMillis);

class CaptureWriter {
 public:
  CaptureWriter() = default;
  ~CaptureWriter() { Close(); }
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;

  // Creates CaptureName(unixMillis) in `dir` (made if need be). Never over
  // an existing file: a second pass in the same second, or a capture from
  // elsewhere, gets a number ("_1"). False with Error() set.
  bool Open(const std::string& dir, uint64_t unixMillis);
  // Bytes for the file: kept and written in blocks; the owner calls Write()
  // at least once a second.
  void Append(std::span<const uint8_t> bytes);
  // Writes what waits. A file that refuses bytes is closed and Error() says
  // why; recording stops there.
  void Write();
  // Writes what waits and closes the file: the capture is complete.
  void Close();

  bool IsOpen() const { return file_.isOpen(); }
  // The capture being written, or the last one; empty before the first.
  const std::string& Path() const { return path_; }
  // Why the capture could not be made or written; empty while all is well.
  const std::string& Error() const { return error_; }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  void Fail(const char* what);

  QFile file_;
  std::vector<uint8_t> waiting_;
  std::string path_;
  std::string error_;
};

}  // namespace vorna3
