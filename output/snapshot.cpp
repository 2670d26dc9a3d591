/*
 * Builds the picture's path, the converter's command line and the status texts. It saves the
 * picture bytes through SaveReported and starts the converter as a detached process.
 */
#include "output/snapshot.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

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
  return SaveReported(picturePath, {bytes.constData(), static_cast<size_t>(bytes.size())}, "saved",
                      "could not be saved");
}

bool ConverterInstalled() {
  // ConverterArguments is called with an empty path only to get its program name, which is then
  // looked up on PATH.
  return !QStandardPaths::findExecutable(ConverterArguments({}).program).isEmpty();
}

bool StartConverter(const std::string& picturePath) {
  const ConverterCommand c = ConverterArguments(picturePath);
  // The call returns once the process has started, so its outcome is not known here; the arguments
  // reach the program as given, with no shell.
  return QProcess::startDetached(c.program, c.arguments);
}

std::string ConvertedStatus(const std::string& picturePath) {
  return ConvertedPath(picturePath) + " converted and saved";
}

}  // namespace vorna3
