// "S", the window picture: the window grabbed without "S", "B" and the
// chart's hover text, saved as a BMP named after the input file, then turned
// into a PNG by the converter program `nconvert`, or here when that program
// is not installed (the same file the converter writes: the name with
// ".png", at most 256 colours, RGB(240, 240, 240) transparent, the BMP
// removed).
//
// After loading /data/pass1.kss with ImageDir "/shots/":
//   PicturePath  -> "/shots/pass1.bmp"       status "/shots/pass1.bmp saved"
//   converter    -> nconvert -out png -transpcolor 240 240 240 -colors 256
//                   -quiet -D /shots/pass1.bmp   (one argument per item, no shell)
//   then status  -> "/shots/pass1.png converted and saved"
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QStringList>
#include <initializer_list>
#include <string>
#include <string_view>

#include "output/output_files.h"

class QWidget;

namespace vorna3::ui {

// The message box shown when the converter cannot be started, and its title.
// The converter is the program `nconvert`; the box keeps its usual text.
inline constexpr std::string_view kConverterNotFound = "nconvert.exe not found";
inline constexpr std::string_view kConverterNotFoundTitle = "Error";

// ---- The whole command ----

// Where the picture goes and what it is named after.
struct PictureTarget {
  std::string imageDir;       // a plain prefix of the picture's path
  std::string inputPath;      // the loaded file; empty: nothing is loaded
  bool makeImageDir = false;  // the folder is the user's Pictures folder, made when needed
};

// What "S" did: the status line's text, and whether the converter could not
// be started (then kConverterNotFound is shown and the BMP is kept).
struct PictureOutcome {
  std::string status;
  bool converterNotFound = false;
};

// Grabs `area` with the controls `leftOut` hidden (shown again afterwards,
// unless they were hidden before), saves it as PicturePath(target) and has
// it converted. Without an input file nothing is grabbed: "no input file".
PictureOutcome TakeWindowPicture(QWidget* area, std::initializer_list<QWidget*> leftOut,
                                 const PictureTarget& target);

// `area` as BMP bytes, the controls `leftOut` hidden while it is grabbed.
QByteArray GrabPicture(QWidget* area, std::initializer_list<QWidget*> leftOut);

// ---- Paths, saving and the converter ----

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

// Saves picture bytes (the BMP; also the chart's PNG and SVG) to
// `picturePath`, replacing an existing file only when all bytes are written.
// The status says "<path> saved", or "<path> could not be saved: <reason>".
WriteResult WritePictureFile(const std::string& picturePath, const QByteArray& bytes);

// Whether the converter program is on PATH.
bool ConverterInstalled();

// Starts the converter for `picturePath` without waiting for it. False when
// it could not be started (show kConverterNotFound, keep the " saved" text).
bool StartConverter(const std::string& picturePath);

// "<png path> converted and saved".
std::string ConvertedStatus(const std::string& picturePath);

// ---- The PNG made here ----

// The window's background: the colour made transparent.
inline constexpr QRgb kTransparentColour = 0xfff0f0f0;
inline constexpr int kMaxPaletteColours = 256;

// At most `size` opaque colours for `image` (median cut over its colour
// histogram, each box weighted by its pixels): every colour exactly when
// there are few enough, `keep` always exactly.
QList<QRgb> ChoosePalette(const QImage& image, int size, QRgb keep);

// `image` as an 8-bit palette image of at most 256 colours whose
// kTransparentColour entry has alpha 0. Only pixels of exactly that colour
// use it; every other pixel takes the nearest opaque entry.
QImage PaletteImage(const QImage& image);

// Reads the BMP `picturePath` and writes ConvertedPath(picturePath) as a PNG
// of PaletteImage, then deletes the BMP. The status says "<png path>
// converted and saved", or "<png path> could not be converted: <why>" (the
// BMP is then kept). A PNG that would replace `inputPath` is not written.
WriteResult ConvertPicture(const std::string& picturePath, const std::string& inputPath);

}  // namespace vorna3::ui
