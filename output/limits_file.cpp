#include "output/limits_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "output/save_file.h"
#include "settings/settings.h"

namespace vorna3 {

namespace {

QString NativeName(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// The file's whole text; false (with the system's reason) when it exists
// but cannot be read. A missing file is an empty text.
bool ReadText(const std::string& path, bool& exists, std::string& text, std::string& reason) {
  QFile file(NativeName(path));
  exists = file.exists();
  if (!exists) return true;
  if (file.open(QIODevice::ReadOnly)) text = file.readAll().toStdString();
  if (file.error() == QFileDevice::NoError) return true;
  reason = file.errorString().toStdString();
  return false;
}

}  // namespace

std::string UserLimitsPath() {
  return UserConfigDir() + "/" + std::string(kLimitsFileName);
}

LimitsFileRead ReadLimitsFile(const std::string& path) {
  LimitsFileRead out;
  std::string text;
  std::string reason;
  if (ReadText(path, out.exists, text, reason))
    out.limits = ParseLimits(text);
  else
    out.error = "cannot read " + path + ": " + reason;
  return out;
}

LimitsFileWrite SetLimitsInFile(const std::string& path, int channel, const ChannelLimits& limits) {
  LimitsFileWrite out;
  bool exists = false;
  std::string text, reason;
  // A file that is there but cannot be read is not replaced: its lines would
  // be lost.
  if (!ReadText(path, exists, text, reason)) {
    out.error = "cannot read " + path + ": " + reason;
    return out;
  }
  out.limits = ParseLimits(text);
  const std::string changed = WithLimits(text, channel, limits);
  const QString folder = QFileInfo(NativeName(path)).absolutePath();
  if (!QDir().mkpath(folder)) {
    out.error = "cannot write " + path + ": the folder " + QFile::encodeName(folder).toStdString() +
                " cannot be made";
    return out;
  }
  std::string why;
  if (!SaveFile(
          path, [&changed](const ChunkSink& sink) { return sink(changed); }, why)) {
    out.error = "cannot write " + path + ": " + why;
    return out;
  }
  out.written = true;
  out.limits = ParseLimits(changed);
  return out;
}

}  // namespace vorna3
