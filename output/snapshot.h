// The core half of the window picture ("S"): where the picture goes, saving
// its bytes, the converter's command and the status texts. The window grabs
// and encodes the picture; everything else is here.
//
// After loading /data/pass1.kss with ImageDir "/shots/":
//   PicturePath  -> "/shots/pass1.bmp"       status "/shots/pass1.bmp saved"
//   converter    -> nconvert -out png -transpcolor 240 240 240 -colors 256
//                   -quiet -D /shots/pass1.bmp   (one argument per item, no shell)
//   then status  -> "/shots/pass1.png converted and saved"
// Without the converter on PATH the window writes the same PNG itself.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <string>
#include <string_view>

#include "output/output_files.h"

namespace vorna3 {

// The message box shown when the converter cannot be started, and its title.
inline constexpr std::string_view kConverterNotFound = "nconvert.exe not found";
inline constexpr std::string_view kConverterNotFoundTitle = "Error";

// `imageDir` (a plain prefix, nothing added) followed by the file name of
// `inputPath` with its extension replaced by "bmp" (".bmp" appended when the
// name has no dot).
std::string PicturePath(const std::string& imageDir, const std::string& inputPath);

// The PNG the converter makes of `picturePath`: its extension becomes "png".
std::string ConvertedPath(const std::string& picturePath);

// The converter program and its arguments, the picture path as one argument.
struct ConverterCommand {
  QString program;
  QStringList arguments;
};
ConverterCommand ConverterArguments(const std::string& picturePath);

// Saves the encoded picture (BMP bytes) to `picturePath`, replacing an
// existing file only when all bytes are written. The status says
// "<path> saved", or "<path> could not be saved: <reason>".
WriteResult WritePictureFile(const std::string& picturePath, const QByteArray& bytes);

// Whether the converter program is on PATH.
bool ConverterInstalled();

// Starts the converter for `picturePath` without waiting for it. False when
// it could not be started (show kConverterNotFound, keep the " saved" text).
bool StartConverter(const std::string& picturePath);

// "<png path> converted and saved".
std::string ConvertedStatus(const std::string& picturePath);

}  // namespace vorna3
