#include "output/save_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace vorna3 {

bool SaveFile(const std::string& path, const std::function<bool(const ChunkSink&)>& produce,
              std::string& error) {
  QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  // Unbuffered: a buffered QSaveFile takes a short write at its final flush
  // (file size limit, full disk) as success and commits a cut-off file.
  // Written directly, a short write shows in write()'s result.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    error = file.errorString().toStdString();
    return false;
  }
  bool ok = true;
  const ChunkSink sink = [&](std::string_view bytes) {
    if (!ok) return false;
    const qint64 size = static_cast<qint64>(bytes.size());
    errno = 0;
    const qint64 written = file.write(bytes.data(), size);
    if (written != size) {
      // Qt reports a short write without an error of its own.
      const int e = errno;
      error = file.error() != QFileDevice::NoError ? file.errorString().toStdString()
              : e != 0                             ? std::strerror(e)
                                                   : "the file was cut short";
      ok = false;
    }
    return ok;
  };
  ok = produce(sink) && ok;
  if (!ok) {
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    error = file.errorString().toStdString();
    return false;
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const QFileInfo fa(QFile::decodeName(QByteArray::fromStdString(a)));
  const QFileInfo fb(QFile::decodeName(QByteArray::fromStdString(b)));
  if (!fa.exists() || !fb.exists()) return false;
  return fa.canonicalFilePath() == fb.canonicalFilePath();
}

}  // namespace vorna3
