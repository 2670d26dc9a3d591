// The window picture's PNG, made here when the converter program is not
// installed: the file its command line asks for (same name with ".png", at
// most 256 colours, RGB(240, 240, 240) transparent, the BMP deleted).
#pragma once

#include <QImage>
#include <QList>
#include <string>

#include "output/output_files.h"

namespace vorna3::ui {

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
