#include "output/save_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vorna3 {

bool SaveFile(const std::string& path, const std::function<bool(const ChunkSink&)>& produce,
              std::string& error) {
  QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString().toStdString();
    return false;
  }
  bool ok = true;
  const ChunkSink sink = [&](std::string_view bytes) {
    if (!ok) return false;
    const qint64 size = static_cast<qint64>(bytes.size());
    ok = file.write(bytes.data(), size) == size;
    return ok;
  };
  ok = produce(sink) && ok;
  if (!ok) {
    error = file.errorString().toStdString();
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
