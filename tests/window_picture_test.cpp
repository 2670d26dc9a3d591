// The window picture's parts apart from the window: its paths, saving the
// BMP, the converter's command line, and the palette of the PNG made here.
#include "ui/window_picture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <sstream>

namespace vorna3::ui {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PicturePaths, PictureGoesToImageDirUnderTheInputName) {
  struct Case {
    const char* imageDir;
    const char* input;
    const char* picture;
    const char* converted;
  } cases[] = {
      {"/shots/", "/data/pass1.kss", "/shots/pass1.bmp", "/shots/pass1.png"},
      {"/app/", "/data.d/pass2.log", "/app/pass2.bmp", "/app/pass2.png"},
      {"/sh.ots/", "/data/noext", "/sh.ots/noext.bmp", "/sh.ots/noext.png"},
      {"/shots/prefix-", "/data/my pass.kss", "/shots/prefix-my pass.bmp",
       "/shots/prefix-my pass.png"},
  };
  for (const Case& c : cases) {
    const std::string picture = PicturePath(c.imageDir, c.input);
    EXPECT_EQ(picture, c.picture);
    EXPECT_EQ(ConvertedPath(picture), c.converted);
    EXPECT_EQ(ConvertedStatus(picture), std::string(c.converted) + " converted and saved");
  }
}

class PictureFiles : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }

  std::string Path(const std::string& name) const { return tmp_.path().toStdString() + "/" + name; }
  std::string Put(const std::string& name, std::string_view bytes) const {
    const std::string p = Path(name);
    QDir().mkpath(QString::fromStdString(p).section('/', 0, -2));
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  QTemporaryDir tmp_;
};

TEST_F(PictureFiles, PictureSavedOrToldWhyNot) {
  const std::string picture = Path("pass1.bmp");
  const WriteResult saved = WritePictureFile(picture, "BM-bytes");
  EXPECT_EQ(saved.status, picture + " saved");
  EXPECT_TRUE(saved.Written());
  EXPECT_EQ(saved.path, picture);
  EXPECT_EQ(ReadAll(picture), "BM-bytes");

  const std::string missing = Path("missing/pass1.bmp");
  const WriteResult failed = WritePictureFile(missing, "BM-bytes");
  EXPECT_FALSE(failed.Written());
  EXPECT_EQ(failed.outcome, WriteResult::Outcome::Failed);
  EXPECT_TRUE(failed.status.starts_with(missing + " could not be saved: ")) << failed.status;
}

// A stand-in converter on PATH records its arguments: the picture path
// arrives as one argument, spaces and shell characters included.
TEST_F(PictureFiles, ConverterGetsTheArgumentListWithoutAShell) {
  const std::string bin = Path("bin");
  const std::string record = Path("args.txt");
  Put("bin/nconvert", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record +
                          ".part'; done\nmv '" + record + ".part' '" + record + "'\n");
  QFile::setPermissions(QString::fromStdString(bin + "/nconvert"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const std::string picture = Path("my shots/pass 1;echo x.bmp");

  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", QByteArray::fromStdString(bin) + ":" + oldPath);
  const bool started = StartConverter(picture);
  qputenv("PATH", QByteArray::fromStdString(Path("no-such-dir")));
  const bool startedWithout = StartConverter(picture);
  qputenv("PATH", oldPath);

  ASSERT_TRUE(started);
  EXPECT_FALSE(startedWithout);
  for (int i = 0; i < 500 && !QFile::exists(QString::fromStdString(record)); ++i)
    QThread::msleep(10);
  EXPECT_EQ(ReadAll(record),
            "-out\npng\n-transpcolor\n240\n240\n240\n-colors\n256\n-quiet\n-D\n" + picture + "\n");

  const ConverterCommand c = ConverterArguments(picture);
  EXPECT_EQ(c.program, "nconvert");
  EXPECT_EQ(c.arguments.size(), 11);
}

TEST(PaletteImage, ManyColoursFitTheTableAndOnlyTheBackgroundIsTransparent) {
  // 300 x 40 pixels: a band of the background, a band just off it, and
  // 3000 other colours.
  QImage image(300, 40, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y,
                     y < 10   ? kTransparentColour
                     : y < 20 ? qRgb(241, 240, 240)
                              : qRgb(x % 256, (y * 13 + x / 256 * 100) % 256, (x * 7) % 256));
  const QImage paletted = PaletteImage(image);
  ASSERT_EQ(paletted.format(), QImage::Format_Indexed8);
  EXPECT_LE(paletted.colorCount(), 256);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      ASSERT_EQ(qAlpha(paletted.pixel(x, y)), y < 10 ? 0 : 255) << x << "," << y;
  // The band just off the background keeps its own colour.
  EXPECT_EQ(paletted.pixel(0, 15), qRgb(241, 240, 240));

  // 255 colours and the transparent one fill the table exactly.
  QImage few(15, 17, QImage::Format_RGB32);
  for (int i = 0; i < 255; ++i) few.setPixel(i % 15, i / 15, qRgb(i, 255 - i, i / 2));
  const QImage exact = PaletteImage(few);
  EXPECT_EQ(exact.colorCount(), 256);
  for (int i = 0; i < 255; ++i)
    ASSERT_EQ(exact.pixel(i % 15, i / 15), few.pixel(i % 15, i / 15)) << i;
}

}  // namespace
}  // namespace vorna3::ui
