// The window's output commands: TLM and CSV menu items, conf.ini at start,
// and the "S" snapshot with its converter.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ui/main_window.h"

namespace vorna3::ui {
namespace {

const QString kPassKss = QStringLiteral(VORNA3_SOURCE_DIR "/samples/pass.kss");

class WindowOutputTest : public testing::Test {
 protected:
  WindowOutputTest() {
    window.showMessage = [this](const QString& title, const QString& text) {
      messages << title + u'|' + text;
    };
    window.SetFileChoosers([this] { return choice; }, [] { return std::nullopt; });
    window.show();
  }
  ~WindowOutputTest() override { qputenv("PATH", oldPath); }

  QString Status() { return window.findChild<QLineEdit*>(QStringLiteral("Text4"))->text(); }
  // Loads a copy of the sample pass named `name` in the temp dir.
  QString Load(const QString& name) {
    const QString path = dir.filePath(name);
    QFile::copy(kPassKss, path);
    choice = std::vector<std::string>{path.toStdString()};
    window.OnOpenKissfile();
    return path;
  }
  void Trigger(const char* action) { window.findChild<QAction*>(QLatin1String(action))->trigger(); }
  // A stand-in converter on PATH that writes its arguments, one per line.
  QString InstallConverter() {
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString record = dir.filePath(QStringLiteral("args.txt"));
    QFile script(bin + QStringLiteral("/nconvert"));
    script.open(QIODevice::WriteOnly);
    script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1.part'\n"
                                "mv '%1.part' '%1'\n")
                     .arg(record)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", bin.toUtf8() + ':' + oldPath);
    return record;
  }
  void UseImageDir(const QString& imageDir) {
    QFile ini(dir.filePath(QStringLiteral("conf.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("# pictures\nimage_path = " + imageDir.toUtf8() + "\nScreenshot=yes\n");
    ini.close();
    window.ApplySettings(dir.path().toStdString());
  }

  QTemporaryDir dir;
  QByteArray oldPath = qgetenv("PATH");
  Session session{QLocale::c()};
  MainWindow window{session};
  std::optional<std::vector<std::string>> choice;
  QStringList messages;
};

TEST_F(WindowOutputTest, MenuCommandsWriteNextToTheInputAndSayWhat) {
  Trigger("WriteTLMFile");
  EXPECT_EQ(Status(), "no input file");
  const QString input = Load(QStringLiteral("pass 1.kss"));
  Trigger("WriteTLMFile");
  EXPECT_EQ(Status(), dir.filePath(QStringLiteral("pass 1.tlm")) + " has been written");
  Trigger("WriteCSVFile");
  EXPECT_EQ(Status(), dir.filePath(QStringLiteral("pass 1.csv")) + " has been written");
  QFile csv(dir.filePath(QStringLiteral("pass 1.csv")));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(csv.readAll().count("\r\n"), 1 + 439);

  // An input named like the report is never overwritten.
  const QString tlmInput = Load(QStringLiteral("pass.tlm"));
  const qint64 size = QFileInfo(tlmInput).size();
  Trigger("WriteTLMFile");
  EXPECT_TRUE(Status().contains(QStringLiteral("nothing written"))) << Status().toStdString();
  EXPECT_EQ(QFileInfo(tlmInput).size(), size);
  (void)input;
}

TEST_F(WindowOutputTest, SettingsKeepTheCaseOfTheImagePathAndShowOrHideS) {
  UseImageDir(QStringLiteral("/Shots/Mixed Case/"));
  EXPECT_EQ(window.ImageDir(), "/Shots/Mixed Case/");
  auto* s = window.findChild<QPushButton*>(QStringLiteral("Command1"));
  EXPECT_TRUE(s->isVisible());
  QFile ini(dir.filePath(QStringLiteral("conf.ini")));
  ini.open(QIODevice::WriteOnly);
  ini.write("SCREENSHOT = no\n");
  ini.close();
  window.ApplySettings(dir.path().toStdString());
  EXPECT_FALSE(s->isVisible());
  EXPECT_EQ(window.ImageDir(), dir.path().toStdString() + "/");
}

// Every pixel of `r` in `image` has one colour: no control is drawn there.
bool Plain(const QImage& image, const QRect& r) {
  const QRgb first = image.pixel(r.topLeft());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (image.pixel(x, y) != first) return false;
  return true;
}

TEST_F(WindowOutputTest, SnapshotLeavesOutSAndBAndStartsTheConverterWithOneArgument) {
  auto* s = window.findChild<QPushButton*>(QStringLiteral("Command1"));
  auto* b = window.findChild<QCheckBox*>(QStringLiteral("Check1"));
  QTest::mouseClick(s, Qt::LeftButton);
  EXPECT_EQ(Status(), "no input file");

  const QString record = InstallConverter();
  const QString shots = dir.filePath(QStringLiteral("my shots; $(x)/"));
  QDir().mkpath(shots);
  UseImageDir(shots);
  Load(QStringLiteral("pass.kss"));
  QTest::mouseClick(s, Qt::LeftButton);

  const QString bmp = shots + QStringLiteral("pass.bmp");
  EXPECT_EQ(Status(), shots + "pass.png converted and saved");
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_TRUE(s->isVisible() && b->isVisible());

  QImage picture(bmp, "BMP");
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), window.centralWidget()->size());
  const QRect sRect(s->mapTo(window.centralWidget(), QPoint()), s->size());
  const QRect bRect(b->mapTo(window.centralWidget(), QPoint()), b->size());
  EXPECT_TRUE(Plain(picture, sRect));
  // Where "B" sits, the picture shows what lies behind it.
  const auto grab = [&] {
    return window.centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const QImage shown = grab();
  EXPECT_FALSE(Plain(shown, sRect));
  EXPECT_NE(picture.convertToFormat(QImage::Format_RGB32).copy(bRect), shown.copy(bRect));
  b->hide();
  EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32).copy(bRect), grab().copy(bRect));
  b->show();

  QFile args(record);
  for (int i = 0; i < 100 && !args.exists(); ++i) QTest::qWait(50);
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(args.readAll()),
            "-out\npng\n-transpcolor\n240\n240\n240\n-colors\n256\n-quiet\n-D\n" + bmp + "\n");
}

TEST_F(WindowOutputTest, MissingConverterAndUnwritablePictureAreSaid) {
  qputenv("PATH", dir.filePath(QStringLiteral("empty")).toUtf8());
  UseImageDir(dir.path() + QStringLiteral("/"));
  Load(QStringLiteral("pass2.kss"));
  window.OnSnapshot();
  EXPECT_EQ(Status(), dir.filePath(QStringLiteral("pass2.bmp")) + " saved");
  EXPECT_EQ(messages, QStringList{QStringLiteral("Error|nconvert.exe not found")});

  messages.clear();
  const QString record = InstallConverter();
  UseImageDir(dir.filePath(QStringLiteral("missing/")));
  window.OnSnapshot();
  EXPECT_TRUE(Status().startsWith(dir.filePath(QStringLiteral("missing/pass2.bmp")) +
                                  " could not be saved"))
      << Status().toStdString();
  QTest::qWait(200);
  EXPECT_FALSE(QFile::exists(record));
  EXPECT_TRUE(messages.isEmpty());
}

}  // namespace
}  // namespace vorna3::ui
