// The window's output commands: TLM and CSV menu items, conf.ini at start,
// and the "S" snapshot with its converter or the PNG written here.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/object_names.h"

namespace vorna3::ui {
namespace {

const QString kPassKss = QStringLiteral(VORNA3_SOURCE_DIR "/samples/pass.kss");

// Fixture with a shown window, so visibility and geometry are real for snapshots. Message boxes
// are collected as "title|text" instead of being shown, and choice answers the Kissfile dialog.
class WindowOutputTest : public testing::Test {
 protected:
  WindowOutputTest() {
    window.showMessage = [this](const QString& title, const QString& text) {
      messages << title + u'|' + text;
    };
    window.SetFileChoosers([this] { return choice; }, [] { return std::nullopt; });
    window.show();
  }
  // Restores PATH, which InstallConverter and some tests change, and removes a user conf.ini one
  // test writes.
  ~WindowOutputTest() override {
    qputenv("PATH", oldPath);
    QFile::remove(UserConfFile());
  }
  // The per-user conf.ini under the generic config folder, which one test expects to be
  // ~/.config/vorna3.
  static QString UserConfFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vorna3/conf.ini");
  }

  QString Status() { return window.findChild<QLineEdit*>(QLatin1String(names::kText4))->text(); }
  // Loads a copy of the sample pass named `name` in the temp dir.
  QString Load(const QString& name) {
    // The sample is loaded under the given name, whatever its extension.
    const QString path = dir.QtFile(name);
    QFile::copy(kPassKss, path);
    choice = std::vector<std::string>{path.toStdString()};
    window.OnOpenKissfile();
    return path;
  }
  void Trigger(const char* action) { window.findChild<QAction*>(QLatin1String(action))->trigger(); }
  // A stand-in converter on PATH that writes its arguments, one per line;
  // or, with `interpreter`, one that cannot start.
  QString InstallConverter(const QString& interpreter = QStringLiteral("/bin/sh")) {
    // Puts an executable nconvert in a bin folder in front of PATH. It writes its arguments one
    // per line to a .part file, then renames that to args.txt, so the test never reads a
    // half-written record.
    const QString bin = dir.QtFile(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString record = dir.QtFile(QStringLiteral("args.txt"));
    QFile script(bin + QStringLiteral("/nconvert"));
    script.open(QIODevice::WriteOnly);
    script.write(QStringLiteral("#!%2\nfor a in \"$@\"; do echo \"$a\"; done > '%1.part'\n"
                                "mv '%1.part' '%1'\n")
                     .arg(record, interpreter)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", bin.toUtf8() + ':' + oldPath);
    return record;
  }
  // Writes a conf.ini with a comment line and keys in lower and mixed case, then applies it; the
  // tests expect these keys to take effect.
  void UseImageDir(const QString& imageDir) {
    QFile ini(dir.QtFile(QStringLiteral("conf.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("# pictures\nimage_path = " + imageDir.toUtf8() + "\nScreenshot=yes\n");
    ini.close();
    window.ApplySettings(dir.Path());
  }

  support::TempDir dir;
  // Captured when the fixture is built, before any test changes PATH.
  QByteArray oldPath = qgetenv("PATH");
  Session session{QLocale::c()};
  MainWindow window{session};
  std::optional<std::vector<std::string>> choice;
  QStringList messages;
};

TEST_F(WindowOutputTest, MenuCommandsWriteNextToTheInputAndSayWhat) {
  // Without a loaded file, the command only reports "no input file".
  Trigger(names::kWriteTLMFile);
  EXPECT_EQ(Status(), "no input file");
  const QString input = Load(QStringLiteral("pass 1.kss"));
  Trigger(names::kWriteTLMFile);
  // Reports go next to the input, with the same base name and a .tlm or .csv extension.
  EXPECT_EQ(Status(), dir.QtFile(QStringLiteral("pass 1.tlm")) + " has been written");
  Trigger(names::kWriteCSVFile);
  EXPECT_EQ(Status(), dir.QtFile(QStringLiteral("pass 1.csv")) + " has been written");
  QFile csv(dir.QtFile(QStringLiteral("pass 1.csv")));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  // The CSV has 440 CRLF line ends, written here as 1 + 439.
  EXPECT_EQ(csv.readAll().count("\r\n"), 1 + 439);

  // An input named like the report is never overwritten.
  const QString tlmInput = Load(QStringLiteral("pass.tlm"));
  // With the input itself named pass.tlm, the TLM report would replace it. The status says nothing
  // was written, and the size is unchanged.
  const qint64 size = QFileInfo(tlmInput).size();
  Trigger(names::kWriteTLMFile);
  EXPECT_TRUE(Status().contains(QStringLiteral("nothing written"))) << Status().toStdString();
  EXPECT_EQ(QFileInfo(tlmInput).size(), size);
  (void)input;
}

TEST_F(WindowOutputTest, SettingsKeepTheCaseOfTheImagePathAndShowOrHideS) {
  // The image path is kept exactly as written, including its case and the trailing slash.
  // Screenshot=yes shows the S button.
  UseImageDir(QStringLiteral("/Shots/Mixed Case/"));
  EXPECT_EQ(window.ImageDir(), "/Shots/Mixed Case/");
  auto* s = window.findChild<QPushButton*>(QLatin1String(names::kCommand1));
  EXPECT_TRUE(s->isVisible());
  QFile ini(dir.QtFile(QStringLiteral("conf.ini")));
  ini.open(QIODevice::WriteOnly);
  // A conf.ini holding only "SCREENSHOT = no" hides S, and with no image path, pictures go to the
  // Pictures folder plus "/".
  ini.write("SCREENSHOT = no\n");
  ini.close();
  window.ApplySettings(dir.Path());
  EXPECT_FALSE(s->isVisible());
  // Without IMAGE_PATH pictures go to the user's Pictures folder.
  EXPECT_EQ(window.ImageDir(),
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString() + "/");
}

TEST_F(WindowOutputTest, TheUsersConfFileComesBeforeTheProgramsOne) {
  // The program's conf.ini names /program/; the user's file names /user/ and turns the button off,
  // and its values win.
  UseImageDir(QStringLiteral("/program/"));
  QDir().mkpath(QFileInfo(UserConfFile()).path());
  QFile user(UserConfFile());
  ASSERT_TRUE(user.open(QIODevice::WriteOnly));
  user.write("IMAGE_PATH=/user/\nSCREENSHOT=NO\n");
  user.close();
  EXPECT_EQ(QFileInfo(UserConfFile()).absolutePath(),
            QDir::home().filePath(QStringLiteral(".config/vorna3")));
  window.ApplySettings(dir.Path());
  EXPECT_EQ(window.ImageDir(), "/user/");
  EXPECT_FALSE(window.findChild<QPushButton*>(QLatin1String(names::kCommand1))->isVisible());
}

// Every pixel of `r` in `image` has one colour: no control is drawn there.
bool Plain(const QImage& image, const QRect& r) {
  // Compares every pixel of the rectangle, edges included, with its top-left pixel.
  const QRgb first = image.pixel(r.topLeft());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (image.pixel(x, y) != first) return false;
  return true;
}

// The picture is taken without S and B, and the converter is started with the BMP path. The image
// folder name holds "; $(x)", and the record must still show that path as a single argument.
TEST_F(WindowOutputTest, SnapshotLeavesOutSAndBAndStartsTheConverterWithOneArgument) {
  auto* s = window.findChild<QPushButton*>(QLatin1String(names::kCommand1));
  auto* b = window.findChild<QCheckBox*>(QLatin1String(names::kCheck1));
  QTest::mouseClick(s, Qt::LeftButton);
  // Clicking S with nothing loaded only reports "no input file".
  EXPECT_EQ(Status(), "no input file");

  const QString record = InstallConverter();
  const QString shots = dir.QtFile(QStringLiteral("my shots; $(x)/"));
  QDir().mkpath(shots);
  UseImageDir(shots);
  Load(QStringLiteral("pass.kss"));
  QTest::mouseClick(s, Qt::LeftButton);

  // The BMP is named after the input. The status names the PNG the converter is meant to make.
  const QString bmp = shots + QStringLiteral("pass.bmp");
  EXPECT_EQ(Status(), shots + "pass.png converted and saved");
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_TRUE(s->isVisible() && b->isVisible());

  QImage picture(bmp, "BMP");
  ASSERT_FALSE(picture.isNull());
  // The picture covers exactly the central widget.
  EXPECT_EQ(picture.size(), window.centralWidget()->size());
  const QRect sRect(s->mapTo(window.centralWidget(), QPoint()), s->size());
  const QRect bRect(b->mapTo(window.centralWidget(), QPoint()), b->size());
  // Where S sits the picture is one plain colour, while the live grab has the button drawn there.
  EXPECT_TRUE(Plain(picture, sRect));
  // Where "B" sits, the picture shows what lies behind it.
  const auto grab = [&] {
    return window.centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const QImage shown = grab();
  EXPECT_FALSE(Plain(shown, sRect));
  // Where B sits the picture differs from the live view, and matches the grab taken with B hidden.
  EXPECT_NE(picture.convertToFormat(QImage::Format_RGB32).copy(bRect), shown.copy(bRect));
  b->hide();
  EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32).copy(bRect), grab().copy(bRect));
  b->show();

  QFile args(record);
  // The converter runs asynchronously. Waits up to 100 polls of 50 for its record to appear.
  for (int i = 0; i < 100 && !args.exists(); ++i) QTest::qWait(50);
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  // The expected arguments: output format png, transparent colour 240 240 240, 256 colours, quiet
  // mode, -D, then the BMP path.
  EXPECT_EQ(QString::fromUtf8(args.readAll()),
            "-out\npng\n-transpcolor\n240\n240\n240\n-colors\n256\n-quiet\n-D\n" + bmp + "\n");
}

// The PNG's colour type (IHDR byte 25): 3 is a palette image.
int PngColourType(const QString& path) {
  // Returns -1 if the file cannot be opened.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray head = f.read(26);
  // Returns -1 unless the file starts with the PNG signature and holds at least 26 bytes.
  return head.startsWith("\x89PNG") && head.size() == 26 ? head[25] : -1;
}

TEST_F(WindowOutputTest, WithoutTheConverterTheWindowWritesThePngItself) {
  // PATH names a folder that doesn't exist, so no converter is found and the window writes the PNG
  // itself.
  qputenv("PATH", dir.QtFile(QStringLiteral("empty")).toUtf8());
  UseImageDir(dir.QtPath() + QStringLiteral("/"));
  Load(QStringLiteral("pass2.kss"));
  window.OnSnapshot();
  const QString png = dir.QtFile(QStringLiteral("pass2.png"));
  EXPECT_EQ(Status(), png + " converted and saved");
  EXPECT_TRUE(messages.isEmpty());
  // No BMP is left behind when the window writes the PNG.
  EXPECT_FALSE(QFile::exists(dir.QtFile(QStringLiteral("pass2.bmp"))));

  // A palette PNG with 2 to 256 colours, whose only fully transparent entry is rgba(240, 240, 240,
  // 0).
  EXPECT_EQ(PngColourType(png), 3);
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), window.centralWidget()->size());
  EXPECT_GT(image.colorCount(), 1);
  EXPECT_LE(image.colorCount(), 256);
  QList<QRgb> transparent;
  for (const QRgb c : image.colorTable())
    if (qAlpha(c) == 0) transparent << c;
  EXPECT_EQ(transparent, QList<QRgb>{qRgba(240, 240, 240, 0)});
  // The window's background shows through; the status line's text does not.
  EXPECT_EQ(qAlpha(image.pixel(1, image.height() - 2)), 0);
  const auto* status = window.findChild<QLineEdit*>(QLatin1String(names::kText4));
  const QRect text(status->mapTo(window.centralWidget(), QPoint()), status->size());
  // Scans the middle row of the status line for one fully opaque pixel of its text.
  bool opaque = false;
  for (int x = text.left(); x < text.right() && !opaque; ++x)
    opaque = qAlpha(image.pixel(x, text.center().y())) == 255;
  EXPECT_TRUE(opaque);

  // An input named like the PNG is never replaced.
  const QString input = Load(QStringLiteral("shot.png"));
  // The BMP is still written, but the PNG name is the input's, so no PNG is written and the input
  // keeps the sample's size.
  window.OnSnapshot();
  EXPECT_EQ(Status(), input + " is the input file; nothing written");
  EXPECT_EQ(QFileInfo(input).size(), QFileInfo(kPassKss).size());
  EXPECT_TRUE(QFile::exists(dir.QtFile(QStringLiteral("shot.bmp"))));
}

TEST_F(WindowOutputTest, ConverterThatCannotStartIsSaid) {
  // The script exists but its interpreter does not, so the converter cannot start.
  const QString record = InstallConverter(QStringLiteral("/nonexistent/interpreter"));
  UseImageDir(dir.QtPath() + QStringLiteral("/"));
  Load(QStringLiteral("pass2.kss"));
  window.OnSnapshot();
  // Only the BMP is saved, a message box reports the converter missing, and no PNG appears.
  EXPECT_EQ(Status(), dir.QtFile(QStringLiteral("pass2.bmp")) + " saved");
  EXPECT_EQ(messages, QStringList{QStringLiteral("Error|nconvert.exe not found")});
  EXPECT_TRUE(QFile::exists(dir.QtFile(QStringLiteral("pass2.bmp"))));
  EXPECT_FALSE(QFile::exists(dir.QtFile(QStringLiteral("pass2.png"))));
}

TEST_F(WindowOutputTest, UnwritablePictureIsSaidAndNotConverted) {
  Load(QStringLiteral("pass2.kss"));
  // The image folder does not exist, so saving the BMP fails.
  UseImageDir(dir.QtFile(QStringLiteral("missing/")));
  const QString bmp = dir.QtFile(QStringLiteral("missing/pass2.bmp"));
  // Runs once with no converter on PATH and once with one installed.
  for (const bool installed : {false, true}) {
    const QString record = installed ? InstallConverter() : QString();
    if (!installed) qputenv("PATH", dir.QtFile(QStringLiteral("empty")).toUtf8());
    window.OnSnapshot();
    EXPECT_TRUE(Status().startsWith(bmp + " could not be saved")) << Status().toStdString();
    if (installed) {
      // After a short wait no record exists, so the converter was not started for a BMP that was
      // never saved.
      QTest::qWait(200);
      EXPECT_FALSE(QFile::exists(record));
    }
    EXPECT_FALSE(QFile::exists(dir.QtFile(QStringLiteral("missing/pass2.png"))));
    // A picture that could not be saved is reported only on the status line; no message box is
    // shown.
    EXPECT_TRUE(messages.isEmpty());
  }
}

}  // namespace
}  // namespace vorna3::ui
