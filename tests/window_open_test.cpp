// Opening files without the dialog: the command line, drops on the window,
// File > Open Recent, and the window title that names what is loaded.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QTimer>

#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "ui/open_files.h"
#include "ui/recent_files.h"
#include "window_env.h"

namespace vorna3::ui {
namespace {

// Folder of the sample captures, built from the source directory macro.
const QString kSamples = QStringLiteral(VORNA3_SOURCE_DIR "/samples/");
// The bare title, with a trailing space. Loaded names are added after an em dash.
const QString kCaption = QStringLiteral("VORNA-3 Telemetry Decoder (TERVO) ");
// Both pass.kss and pass.log yield this many samples for item 197.
constexpr int kPassSamples = 81;  // "Bus Voltage" samples of the sample pass

// Fixture whose file choosers return kissChoice and logChoice, so a test sets the answer before
// calling an Open command. An empty optional acts as a cancelled dialog.
class OpenTest : public testing::Test {
 protected:
  OpenTest() {
    window.SetFileChoosers([this] { return kissChoice; }, [this] { return logChoice; });
  }

  // A copy of samples/<sample> named `name` in the temp dir.
  QString Copy(const QString& sample, const QString& name) {
    const QString path = dir.QtFile(name);
    // QFile::copy does not overwrite an existing file, so each name is used once per test.
    QFile::copy(kSamples + sample, path);
    return path;
  }
  static std::vector<std::string> Paths(const QStringList& files) {
    std::vector<std::string> paths;
    for (const QString& f : files) paths.push_back(f.toStdString());
    return paths;
  }
  // Loads through the dialog of "Open Kissfile".
  void OpenKiss(const QStringList& files) {
    // Paths keeps the order given, so sorting, where it happens, is the window's.
    kissChoice = Paths(files);
    window.OnOpenKissfile();
  }
  QString Status() { return window.findChild<QLineEdit*>(QLatin1String(names::kText4))->text(); }
  int BusSamples() { return session.decoder.Store().Count(197); }
  // The texts of File > Open Recent as the user sees the menu.
  QStringList RecentMenu() {
    // Emitting aboutToShow rebuilds the menu's actions, as happens before the menu opens.
    // Separators are skipped in the result.
    auto* menu = window.findChild<QMenu*>(QLatin1String(names::kMnuOpenRecent));
    emit menu->aboutToShow();
    QStringList texts;
    for (const QAction* a : menu->actions())
      if (!a->isSeparator()) texts << a->text();
    return texts;
  }
  QAction* RecentAction(int index) {
    RecentMenu();
    // Called after RecentMenu so the actions are current. QList::value returns null for an index
    // out of range.
    return window.findChild<QMenu*>(QLatin1String(names::kMnuOpenRecent))->actions().value(index);
  }

  // Declared before the window, so it is constructed first and destroyed after it.
  FreshSettings fresh;
  support::TempDir dir;
  Session session{QLocale::c()};
  MainWindow window{session};
  std::optional<std::vector<std::string>> kissChoice;
  std::optional<std::vector<std::string>> logChoice;
};

// Relative paths become absolute from the current folder. "--serverlog" switches the load kind
// wherever it stands. "--" makes what follows a file name. -h sets help and still keeps the files.
// An unknown option gives an error and no files.
TEST(StartArguments, NameTheFilesAndTheirLoadCommand) {
  const QString here = QDir::currentPath() + u'/';
  struct Case {
    QStringList arguments;
    LoadKind kind;
    QStringList files;
    bool help = false;
    bool error = false;
  } cases[] = {
      {{"vorna3"}, LoadKind::Kissfile, {}},
      {{"vorna3", "b.kss", "/data/a.kss"}, LoadKind::Kissfile, {here + "b.kss", "/data/a.kss"}},
      {{"vorna3", "--serverlog", "pass.log"}, LoadKind::Serverlog, {here + "pass.log"}},
      {{"vorna3", "pass.log", "--serverlog"}, LoadKind::Serverlog, {here + "pass.log"}},
      {{"vorna3", "--", "--serverlog"}, LoadKind::Kissfile, {here + "--serverlog"}},
      {{"vorna3", "--help"}, LoadKind::Kissfile, {}, true},
      {{"vorna3", "-h", "a.kss"}, LoadKind::Kissfile, {here + "a.kss"}, true},
      {{"vorna3", "--frame-log", "a.kss"}, LoadKind::Kissfile, {}, false, true},
  };
  for (const Case& c : cases) {
    const StartOptions o = ParseStartArguments(c.arguments);
    const std::string args = c.arguments.join(u' ').toStdString();
    EXPECT_EQ(o.load.kind, c.kind) << args;
    EXPECT_EQ(o.load.files, c.files) << args;
    EXPECT_EQ(o.help, c.help) << args;
    EXPECT_EQ(!o.error.isEmpty(), c.error) << args;
  }
  // The help text must mention --serverlog.
  EXPECT_TRUE(ParseStartArguments({"vorna3"}).helpText.contains("--serverlog"));
}

TEST_F(OpenTest, FilesFromTheCommandLineLoadOnceTheWindowRuns) {
  struct Case {
    QStringList arguments;
    int samples;
  } cases[] = {
      {{"vorna3", kSamples + "pass.kss"}, kPassSamples},
      // Read by the server log reader: the same pass.
      {{"vorna3", "--serverlog", kSamples + "pass.log"}, kPassSamples},
      // A server log read as a capture holds no frames.
      {{"vorna3", kSamples + "pass.log"}, 0},
  };
  for (const Case& c : cases) {
    Session s{QLocale::c()};
    MainWindow w{s};
    // QueueLoad only posts the load; sendPostedEvents runs it, as the event loop would once the
    // window runs.
    w.QueueLoad(ParseStartArguments(c.arguments).load);
    EXPECT_TRUE(s.fileList.empty());  // not before the window runs
    QCoreApplication::sendPostedEvents();
    // The file list holds the last argument, the one file named.
    EXPECT_EQ(s.fileList, std::vector<std::string>{c.arguments.last().toStdString()});
    EXPECT_EQ(s.decoder.Store().Count(197), c.samples) << c.arguments.join(u' ').toStdString();
  }

  // A missing file leaves a status line that names the path and then the reason in parentheses.
  window.QueueLoad(ParseStartArguments({"vorna3", "/nonexistent/vorna3/missing.kss"}).load);
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(Status().startsWith("could not be read: /nonexistent/vorna3/missing.kss ("));
}

TEST_F(OpenTest, DropsLoadByTheDialogFilters) {
  // Drops reach the window wherever they land: no control takes them.
  for (const QWidget* w : window.findChildren<QWidget*>())
    EXPECT_FALSE(w->acceptDrops()) << w->objectName().toStdString();
  EXPECT_TRUE(window.acceptDrops());

  // Captures under an upper-case .TXT name and under a name with no extension both load as
  // captures. A .LOG name loads as a server log.
  const QString kss = Copy("pass.kss", "pass.kss");
  const QString txt = Copy("pass.kss", "capture.TXT");
  const QString odd = Copy("pass.kss", "capture");
  const QString log = Copy("pass.log", "pass.LOG");
  const QString log2 = Copy("pass.log", "second.log");
  const QString refused =
      "not loaded: captures and server logs (*.log) were dropped together; drop one kind at a time";
  struct Case {
    QStringList files;
    int samples;  // "Bus Voltage" samples after the drop
    QString status;
  } cases[] = {
      {{kss}, kPassSamples, kss},
      {{txt, odd}, 2 * kPassSamples, txt},  // sorted: "capture" then
                                            // "capture.TXT"
      {{log}, kPassSamples, log},
      {{log, log2}, 2 * kPassSamples, log2},
      {{kss, log}, 0, refused},
  };
  // Each case uses a new session and window, so sample counts from earlier cases don't add up.
  for (const Case& c : cases) {
    Session s{QLocale::c()};
    MainWindow w{s};
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : c.files) urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    // The drag enter is accepted even for a mix of kinds; the refusal only comes with the drop
    // itself.
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&w, &drop);
    // Only the mixed drop is refused; every other case accepts it.
    EXPECT_EQ(drop.isAccepted(), c.status != refused);
    QCoreApplication::sendPostedEvents();
    const std::string files = c.files.join(u' ').toStdString();
    // The status names the last file loaded after sorting. For pass.LOG and second.log, that is
    // second.log.
    EXPECT_EQ(s.decoder.Store().Count(197), c.samples) << files;
    EXPECT_EQ(w.findChild<QLineEdit*>(QLatin1String(names::kText4))->text(), c.status) << files;
  }

  // Only local files can be dropped.
  QMimeData web;
  // A web URL is refused at drag enter already.
  web.setUrls({QUrl(QStringLiteral("https://example.invalid/pass.kss"))});
  QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &web, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&window, &enter);
  EXPECT_FALSE(enter.isAccepted());
}

// After a multi-file load the title shows the first file name in sorted order plus the count of
// the others, for example "a.kss +2" for three files. The ampersand in "c & d.kss" appears as
// typed.
TEST_F(OpenTest, TitleNamesWhatIsLoaded) {
  EXPECT_EQ(window.windowTitle(), kCaption);
  const QString a = Copy("pass.kss", "a.kss");
  const QString b = Copy("pass.kss", "b.kss");
  const QString c = Copy("pass.kss", "c & d.kss");
  const QString log = Copy("pass.log", "pass.log");
  OpenKiss({c, b, a});
  EXPECT_EQ(window.windowTitle(), kCaption + QStringLiteral("\u2014 a.kss +2"));
  logChoice = Paths({log});
  // Loading a server log replaces the capture names in the title.
  window.OnOpenServerlog();
  EXPECT_EQ(window.windowTitle(), kCaption + QStringLiteral("\u2014 pass.log"));
  logChoice = std::nullopt;  // cancelled: nothing new is loaded
  window.OnOpenServerlog();
  EXPECT_EQ(window.windowTitle(), kCaption + QStringLiteral("\u2014 pass.log"));
  OpenKiss({c});
  EXPECT_EQ(window.windowTitle(), kCaption + QStringLiteral("\u2014 c & d.kss"));
  // A capture that cannot be read leaves nothing loaded.
  OpenKiss({dir.QtFile(QStringLiteral("gone.kss"))});
  // A capture that could not be read clears the title back to the bare caption.
  EXPECT_EQ(window.windowTitle(), kCaption);
}

// Runs `open` and answers its file dialog with Cancel; the folder the dialog
// started in.
QString DialogFolder(const std::function<void()>& open) {
  // Returned unchanged when no file dialog shows up.
  QString folder = QStringLiteral("<no file dialog>");
  // Runs inside the dialog's modal loop: it records the folder the dialog opened in, then cancels
  // it.
  QTimer::singleShot(0, [&folder] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      folder = d->directory().absolutePath();
      d->reject();
    }
  });
  open();
  return folder;
}

// The open folder is remembered across windows and shared by both load commands. A live pass can
// set it to the capture folder.
TEST_F(OpenTest, FileDialogsStartWhereTheLastFileLayOrInTheCaptureFolder) {
  const QString passes = dir.QtFile(QStringLiteral("passes"));
  const QString captures = dir.QtFile(QStringLiteral("captures"));
  QDir().mkpath(passes);
  QDir().mkpath(captures);
  {
    Session s{QLocale::c()};
    // This window has no injected choosers. With no folder remembered, its dialog opens in the
    // current folder.
    MainWindow first{s};  // with the real dialogs
    EXPECT_EQ(DialogFolder([&] { first.OnOpenKissfile(); }), QDir::currentPath());
  }
  // Loading passes/pass.kss records "passes" as the folder; the unreadable file that follows must
  // not change it.
  OpenKiss({Copy("pass.kss", "passes/pass.kss")});
  // A file that cannot be read leaves the folder as it was.
  OpenKiss({dir.QtFile(QStringLiteral("gone/gone.kss"))});

  // Kept for the next start, for both load commands.
  Session s{QLocale::c()};
  // A new window reads the remembered folder. Both the Kissfile and Serverlog dialogs start there.
  MainWindow next{s};
  EXPECT_EQ(DialogFolder([&] { next.OnOpenKissfile(); }), passes);
  EXPECT_EQ(DialogFolder([&] { next.OnOpenServerlog(); }), passes);
  // A live pass has started: its captures are where the next file is.
  next.SetOpenFolder(captures.toStdString());
  // SetOpenFolder replaces the remembered folder at once. A further window built on the same
  // session reports it too.
  EXPECT_EQ(DialogFolder([&] { next.OnOpenKissfile(); }), captures);
  EXPECT_EQ(MainWindow(s).OpenFolder(), captures);
}

// Ten loads are capped at kMaxRecentLoads (8): /9.kss comes first, /2.kss last, and /0 and /1 fall
// off.
TEST(RecentLoads, NewestFirstWithoutRepeatsAtMostEight) {
  QList<LoadRequest> loads;
  for (int i = 0; i < 10; ++i)
    loads = WithRecentLoad(loads, {LoadKind::Kissfile, {QStringLiteral("/%1.kss").arg(i)}});
  ASSERT_EQ(loads.size(), kMaxRecentLoads);
  EXPECT_EQ(loads.first().files, QStringList{"/9.kss"});
  EXPECT_EQ(loads.last().files, QStringList{"/2.kss"});

  // The same files with the other command are another entry; the same load
  // again moves up.
  loads = WithRecentLoad(loads, {LoadKind::Serverlog, {"/5.kss"}});
  // Adding Serverlog /5 makes nine entries, so /2 falls off. Kissfile /5 then moves up from its
  // place: kiss /5, log /5, /9, /8, /7, /6, /4, /3. That is still eight entries, with /5 as a
  // Kissfile entry only once.
  loads = WithRecentLoad(loads, {LoadKind::Kissfile, {"/5.kss"}});
  ASSERT_EQ(loads.size(), kMaxRecentLoads);
  EXPECT_EQ(loads[0], (LoadRequest{LoadKind::Kissfile, {"/5.kss"}}));
  EXPECT_EQ(loads[1], (LoadRequest{LoadKind::Serverlog, {"/5.kss"}}));
  EXPECT_EQ(loads[2].files, QStringList{"/9.kss"});
  EXPECT_EQ(std::count(loads.begin(), loads.end(), LoadRequest{LoadKind::Kissfile, {"/5.kss"}}), 1);
}

// Each menu text has an &N accelerator, && for an ampersand in the name, +N for the other files,
// and the load kind in parentheses. A load whose file could not be read is not added.
TEST_F(OpenTest, OpenRecentRepeatsLoadsAndDropsEntriesWhoseFilesAreGone) {
  EXPECT_EQ(RecentMenu(), QStringList{"No recent files"});
  const QString a = Copy("pass.kss", "a & b.kss");
  const QString b = Copy("pass.kss", "c.kss");
  const QString log = Copy("pass.log", "pass.log");
  OpenKiss({b, a});
  logChoice = Paths({log});
  window.OnOpenServerlog();
  OpenKiss({dir.QtFile(QStringLiteral("unreadable.kss"))});  // not kept
  EXPECT_EQ(RecentMenu(),
            (QStringList{"&1 pass.log (Serverlog)", "&2 a && b.kss +1 (Kissfile)", "&Clear Menu"}));
  // The tooltip lists every file of the entry in sorted order, one per line.
  EXPECT_EQ(RecentAction(1)->toolTip(), a + u'\n' + b);

  // Kept for the next start.
  {
    Session s{QLocale::c()};
    MainWindow next{s};
    auto* menu = next.findChild<QMenu*>(QLatin1String(names::kMnuOpenRecent));
    // The saved list gives two entries plus a separator and Clear Menu: four actions.
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions()[1]->text(), "&2 a && b.kss +1 (Kissfile)");
  }

  // Index 1 is the two-capture entry: it loads both files again and moves to the top.
  RecentAction(1)->trigger();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(BusSamples(), 2 * kPassSamples);
  EXPECT_EQ(session.fileList, Paths({a, b}));
  EXPECT_EQ(RecentMenu().first(), "&1 a && b.kss +1 (Kissfile)");

  // A file of an entry is gone: said, entry removed, nothing loaded.
  QFile::remove(log);
  // Index 1 is now the server log entry, whose file was just removed.
  RecentAction(1)->trigger();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Status(), "not loaded: " + log + " no longer exists; removed from Open Recent");
  EXPECT_EQ(BusSamples(), 2 * kPassSamples);
  EXPECT_EQ(RecentMenu(), (QStringList{"&1 a && b.kss +1 (Kissfile)", "&Clear Menu"}));

  // Clear Menu empties the menu and the saved list in QSettings too.
  window.findChild<QAction*>(QLatin1String(names::kMnuClearRecent))->trigger();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(RecentMenu(), QStringList{"No recent files"});
  QSettings settings;
  EXPECT_TRUE(ReadRecentLoads(settings).isEmpty());
}

}  // namespace
}  // namespace vorna3::ui
