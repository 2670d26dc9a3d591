#include "output/snapshot.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "output/save_file.h"

namespace vorna3 {

std::string PicturePath(const std::string& imageDir, const std::string& inputPath) {
  return imageDir + ReplaceExtension(FileNameOf(inputPath), ".bmp");
}

std::string ConvertedPath(const std::string& picturePath) {
  return ReplaceExtension(picturePath, ".png");
}

ConverterCommand ConverterArguments(const std::string& picturePath) {
  return {QStringLiteral("nconvert"),
          {QStringLiteral("-out"), QStringLiteral("png"), QStringLiteral("-transpcolor"),
           QStringLiteral("240"), QStringLiteral("240"), QStringLiteral("240"),
           QStringLiteral("-colors"), QStringLiteral("256"), QStringLiteral("-quiet"),
           QStringLiteral("-D"), QFile::decodeName(QByteArray::fromStdString(picturePath))}};
}

WriteResult WritePictureFile(const std::string& picturePath, const QByteArray& bytes) {
  WriteResult r;
  r.path = picturePath;
  std::string error;
  const bool saved = SaveFile(
      picturePath,
      [&](const ChunkSink& sink) {
        return sink({bytes.constData(), static_cast<size_t>(bytes.size())});
      },
      error);
  r.outcome = saved ? WriteResult::Outcome::Written : WriteResult::Outcome::Failed;
  r.status = saved ? picturePath + " saved" : picturePath + " could not be saved: " + error;
  return r;
}

bool ConverterInstalled() {
  return !QStandardPaths::findExecutable(ConverterArguments({}).program).isEmpty();
}

bool StartConverter(const std::string& picturePath) {
  const ConverterCommand c = ConverterArguments(picturePath);
  return QProcess::startDetached(c.program, c.arguments);
}

std::string ConvertedStatus(const std::string& picturePath) {
  return ConvertedPath(picturePath) + " converted and saved";
}

}  // namespace vorna3
