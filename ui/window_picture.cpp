/*
 * TakeWindowPicture runs the "S" command. GrabPicture hides the listed controls, grabs the area
 * and encodes it as BMP, and WritePictureFile saves it at PicturePath. Then the external converter
 * is started detached or, when it is not on PATH, ConvertPicture makes the PNG in process. That
 * conversion reduces the picture to a palette: ChoosePalette runs a pixel-weighted median cut over
 * the colour histogram, keeping the transparent colour apart as entry 0. PaletteImage then maps
 * each pixel to its nearest entry, caching the result per colour. The BMP and the PNG both take
 * their name from the input file.
 */
#include "ui/window_picture.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <array>
#include <vector>

namespace vorna3::ui {

// ---- The whole command ----

QByteArray GrabPicture(QWidget* area, std::initializer_list<QWidget*> leftOut) {
  // Only controls visible now are hidden and remembered, so ones hidden before stay hidden
  // afterwards.
  std::vector<QWidget*> hidden;
  for (QWidget* w : leftOut) {
    if (w->isHidden()) continue;
    w->hide();
    hidden.push_back(w);
  }
  // Let the window repaint without them before grabbing.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const QPixmap picture = area->grab();
  for (QWidget* w : hidden) w->show();
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  // Encoded in memory, so the disk write goes through WritePictureFile and its status text.
  picture.save(&buffer, "BMP");
  return bmp;
}

PictureOutcome TakeWindowPicture(QWidget* area, std::initializer_list<QWidget*> leftOut,
                                 const PictureTarget& target) {
  // With no input file nothing is grabbed and no file is written.
  if (target.inputPath.empty()) return {std::string(kNoInputFile)};
  const QByteArray bmp = GrabPicture(area, leftOut);
  if (target.makeImageDir)
    QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(target.imageDir)));
  const std::string path = PicturePath(target.imageDir, target.inputPath);
  const WriteResult saved = WritePictureFile(path, bmp);
  if (!saved.Written()) return {saved.status};  // nothing to convert
  // Without the converter the PNG is made here, and ConvertPicture's status replaces the "saved"
  // text.
  if (!ConverterInstalled()) return {ConvertPicture(path, target.inputPath).status};
  // The converter is on PATH but would not start: the BMP stays and the caller shows
  // kConverterNotFound.
  if (!StartConverter(path)) return {saved.status, true};
  // The converter runs detached, so this status is given before the PNG necessarily exists.
  return {ConvertedStatus(path)};
}

// ---- Paths, saving and the converter ----

std::string PicturePath(const std::string& imageDir, const std::string& inputPath) {
  return imageDir + ReplaceExtension(FileNameOf(inputPath), ".bmp");
}

std::string ConvertedPath(const std::string& picturePath) {
  return ReplaceExtension(picturePath, ".png");
}

ConverterCommand ConverterArguments(const std::string& picturePath) {
  // The arguments go as a list and the path as a single item, so spaces in it need no quoting.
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
  // Only the program name is needed here, so an empty path is passed.
  return !QStandardPaths::findExecutable(ConverterArguments({}).program).isEmpty();
}

bool StartConverter(const std::string& picturePath) {
  const ConverterCommand c = ConverterArguments(picturePath);
  return QProcess::startDetached(c.program, c.arguments);
}

std::string ConvertedStatus(const std::string& picturePath) {
  return ConvertedPath(picturePath) + " converted and saved";
}

// ---- The PNG made here ----

namespace {

// One distinct colour of the image and the number of pixels that have it.
struct Colour {
  std::array<int, 3> c;  // red, green, blue
  int64_t pixels;
};

// A box of the median cut: a range of the colour list.
struct Box {
  size_t begin, end;
  int axis = 0;       // the channel with the widest spread
  int64_t score = 0;  // spread times pixels: the box split next has the most
};

// A range of fewer than 2 colours gets score 0 and is never split. On a tie the lower channel wins
// the axis. With ranges R 10..50, G 0..200 and B 5..6, the axis is green and the score is 200 ×
// pixels.
Box Measure(const std::vector<Colour>& colours, size_t begin, size_t end) {
  Box box{begin, end};
  if (end - begin < 2) return box;
  std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
  int64_t pixels = 0;
  for (size_t i = begin; i < end; ++i) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], colours[i].c[a]);
      hi[a] = std::max(hi[a], colours[i].c[a]);
    }
    pixels += colours[i].pixels;
  }
  for (int a = 1; a < 3; ++a)
    if (hi[a] - lo[a] > hi[box.axis] - lo[box.axis]) box.axis = a;
  box.score = (hi[box.axis] - lo[box.axis]) * pixels;
  return box;
}

QRgb Mean(const std::vector<Colour>& colours, const Box& box) {
  std::array<int64_t, 3> sum{};
  int64_t pixels = 0;
  for (size_t i = box.begin; i < box.end; ++i) {
    for (int a = 0; a < 3; ++a) sum[a] += colours[i].c[a] * colours[i].pixels;
    pixels += colours[i].pixels;
  }
  // Pixel-weighted mean rounded to nearest: values 10 (3 px) and 20 (1 px) give (50 + 2) / 4 = 13.
  const auto channel = [&](int a) { return static_cast<int>((sum[a] + pixels / 2) / pixels); };
  return qRgb(channel(0), channel(1), channel(2));
}

// Squared distance is enough here, because it is only compared.
int Distance(QRgb a, QRgb b) {
  const int r = qRed(a) - qRed(b), g = qGreen(a) - qGreen(b), bl = qBlue(a) - qBlue(b);
  return r * r + g * g + bl * bl;
}

}  // namespace

QList<QRgb> ChoosePalette(const QImage& image, int size, QRgb keep) {
  // RGB32 pixels carry alpha 0xff, so `keep` needs it too to match the histogram keys.
  keep |= 0xff000000;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  QHash<QRgb, int64_t> histogram;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) ++histogram[line[x]];
  }
  // `keep` is left out of the cut so it never merges with a nearby colour; it comes back exactly
  // as entry 0.
  histogram.remove(keep);

  std::vector<Colour> colours;
  colours.reserve(histogram.size());
  for (auto it = histogram.cbegin(); it != histogram.cend(); ++it)
    colours.push_back({{qRed(it.key()), qGreen(it.key()), qBlue(it.key())}, it.value()});

  std::vector<Box> boxes;
  if (!colours.empty()) boxes.push_back(Measure(colours, 0, colours.size()));
  // size - 1 boxes, because `keep` takes one entry: a size of 256 allows 255 means.
  while (static_cast<int>(boxes.size()) < size - 1) {
    const auto widest = std::max_element(
        boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.score < b.score; });
    if (widest->score == 0) break;  // every box holds one colour
    const Box box = *widest;
    const auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
    // Sorts the box's range by its widest channel, so a cut splits it along that channel.
    std::sort(first, last,
              [a = box.axis](const Colour& x, const Colour& y) { return x.c[a] < y.c[a]; });
    // Split where half of the box's pixels lie on either side, leaving at
    // least one colour in each half.
    int64_t total = 0;
    for (auto it = first; it != last; ++it) total += it->pixels;
    // The cut starts after the first colour and stops at the last, so neither half is empty.
    // Pixels 1, 1, 1, 1 cut after two colours; pixels 5, 1, 1, 1 cut after the first.
    size_t cut = box.begin + 1;
    for (int64_t below = colours[box.begin].pixels; cut + 1 < box.end && 2 * below < total; ++cut)
      below += colours[cut].pixels;
    *widest = Measure(colours, box.begin, cut);
    boxes.push_back(Measure(colours, cut, box.end));
  }

  QList<QRgb> palette{keep};
  for (const Box& box : boxes) palette.push_back(Mean(colours, box));
  return palette;
}

QImage PaletteImage(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  QList<QRgb> palette = ChoosePalette(rgb, kMaxPaletteColours, kTransparentColour);
  QImage out(rgb.size(), QImage::Format_Indexed8);
  // The search runs once per distinct colour; every later pixel of that colour is taken from the
  // cache.
  QHash<QRgb, uchar> nearest;  // colour -> entry, for colours met before
  // Pixels of exactly the transparent colour go straight to entry 0.
  nearest.insert(kTransparentColour, 0);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uchar* line = out.scanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      auto it = nearest.constFind(in[x]);
      if (it == nearest.cend()) {
        // Entry 0 is the transparent colour: only its own pixels use it.
        int best = 1;
        // best starts at 1 and the search starts at 2, so entry 0 is never chosen by distance.
        for (int i = 2; i < palette.size(); ++i)
          if (Distance(in[x], palette[i]) < Distance(in[x], palette[best])) best = i;
        it = nearest.insert(in[x], static_cast<uchar>(best));
      }
      line[x] = *it;
    }
  }
  // Alpha 0 is set in the colour table only after mapping, so entry 0 is transparent in the
  // written PNG.
  palette[0] =
      qRgba(qRed(kTransparentColour), qGreen(kTransparentColour), qBlue(kTransparentColour), 0);
  out.setColorTable(palette);
  return out;
}

WriteResult ConvertPicture(const std::string& picturePath, const std::string& inputPath) {
  WriteResult r;
  r.path = ConvertedPath(picturePath);
  // RefusedAsInput fills in the status when the PNG would replace the input file.
  if (RefusedAsInput(r.path, inputPath, r)) return r;
  const QString bmpName = QFile::decodeName(QByteArray::fromStdString(picturePath));
  const auto failed = [&r](const std::string& why) {
    r.outcome = WriteResult::Outcome::Failed;
    r.status = r.path + " could not be converted: " + why;
    return r;
  };

  QImageReader reader(bmpName, "BMP");
  const QImage picture = reader.read();
  // An unreadable BMP fails with the reader's own error text.
  if (picture.isNull()) return failed(reader.errorString().toStdString());

  // The PNG is encoded in memory first, so SaveReported writes it in one go.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "PNG");
  if (!writer.write(PaletteImage(picture))) return failed(writer.errorString().toStdString());

  const WriteResult saved = SaveReported(r.path, {png.constData(), static_cast<size_t>(png.size())},
                                         "converted and saved", "could not be converted");
  // The BMP is removed only once the PNG has been saved; otherwise it is kept.
  if (saved.Written()) QFile::remove(bmpName);
  return saved;
}

}  // namespace vorna3::ui
