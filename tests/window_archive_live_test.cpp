// The window's archive while it changes: an import cancelled, the archive
// switched off, and live passes from a loopback KISS server archived as they
// arrive, also when another program holds the archive for a while.
#include <sqlite3.h>

#include "window_archive_env.h"

namespace vorna3::ui {
namespace {

// Cancel in the progress dialog ends the file being imported and takes back
// what it added, also batches already committed: the archive is as it was
// before that file. Imported again, the file goes in whole.
TEST_F(WindowArchiveTest, CancelTakesBackTheFileBeingImported) {
  Import({first});
  const ArchiveContents before = ContentsOf(archivePath);
  ASSERT_EQ(before.passes.size(), 1u);
  constexpr int kFrames = 200000;  // several batches
  const std::string big = WriteDense("big.kss", fx::UtcMs(2024, 6, 2, 3, 0, 0), kFrames, 20);

  // The import waits after its first batch until Cancel has been pressed.
  ArchiveImport* importer = front().Importer();
  QSemaphore reached, pressed;
  std::atomic<bool> held{false};
  importer->workerProgressHook = [&](double) {
    if (held.exchange(true)) return;
    reached.release();
    pressed.acquire();
  };
  std::vector<QString> said;
  QObject::connect(importer, &ArchiveImport::FileDone, &window,
                   [&said](const QString& text) { said.push_back(text); });
  front().SetImportChooser([&] { return std::optional(std::pair(std::vector{big}, 0)); });
  window.findChild<QAction*>(QLatin1String(names::kMnuArchiveImport))->trigger();
  ASSERT_TRUE(WaitFor([&] { return reached.tryAcquire(); }));
  // The first batch is in the archive.
  EXPECT_GT(ContentsOf(archivePath).frames, before.frames);
  ASSERT_NE(importer->Dialog(), nullptr);
  auto* cancel = importer->Dialog()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
  cancel->click();
  pressed.release();
  ASSERT_TRUE(WaitFor([&] { return !importer->Busy(); }));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], QStringLiteral("big.kss: cancelled, nothing archived"));
  EXPECT_EQ(window.findChild<QLineEdit*>(QLatin1String(names::kText4))->text(), said[0]);
  EXPECT_EQ(ContentsOf(archivePath), before);

  importer->workerProgressHook = nullptr;
  const std::vector<QString> again = Import({big});
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(again[0].startsWith(
      QStringLiteral("big.kss: %1 frames, %1 telemetry frames, %1 new").arg(kFrames)))
      << again[0].toStdString();
  EXPECT_EQ(ContentsOf(archivePath).frames, before.frames + kFrames);
}

TEST_F(WindowArchiveTest, ArchiveOffSaysSoAndKeepsNoLivePass) {
  WriteSettings("ARCHIVE=NO\nARCHIVE_PATH=" + archivePath +
                "\nCAPTURE_PATH=" + dir.filePath(QStringLiteral("captures")).toStdString() + "\n");
  auto* off = window.findChild<QAction*>(QLatin1String(names::kMnuArchiveOff));
  ASSERT_NE(off, nullptr);
  EXPECT_TRUE(off->isVisible());
  EXPECT_EQ(off->text(), QStringLiteral("The archive is off (ARCHIVE=NO in conf.ini)"));
  for (const char* name : {names::kMnuArchiveImport, names::kMnuArchiveShow})
    EXPECT_FALSE(window.findChild<QAction*>(QLatin1String(name))->isEnabled()) << name;

  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  window.SetLiveDialogs(
      [&] {
        LiveTarget t;
        t.host = QStringLiteral("127.0.0.1");
        t.port = server.serverPort();
        return std::optional(t);
      },
      [] { return std::optional<LiveTarget>(); });
  window.OnConnectServer();
  ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
  QTcpSocket* peer = server.nextPendingConnection();
  const std::vector<uint8_t> bytes = fx::PassToKiss(fx::BuildPass(kFirstPass));
  peer->write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  ASSERT_TRUE(WaitFor([&] { return session.decoder.FrameTotal() > 100; }));
  QTest::qWait(1500);  // a live archiving step would have come
  window.OnDisconnect();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(archivePath)));

  // Switched on again, the menu commands are back.
  WriteSettings("ARCHIVE_PATH=" + archivePath + "\n");
  EXPECT_FALSE(off->isVisible());
  EXPECT_TRUE(window.findChild<QAction*>(QLatin1String(names::kMnuArchiveShow))->isEnabled());
}

// Live reception from a loopback KISS server with the archive on.
class WindowArchiveLiveTest : public WindowArchiveTest {
 protected:
  void SetUp() override {
    WindowArchiveTest::SetUp();
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    window.SetLiveDialogs(
        [this] {
          LiveTarget t;
          t.host = QStringLiteral("127.0.0.1");
          t.port = server.serverPort();
          return std::optional(t);
        },
        [] { return std::optional<LiveTarget>(); });
    window.OnConnectServer();
    ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    peer = server.nextPendingConnection();
    ASSERT_TRUE(WaitFor([&] { return window.Live() && window.Live()->IsConnected(); }));
  }
  void Send(std::span<const fx::PassEvent> events) {
    const std::vector<uint8_t> bytes = fx::PassToKiss(events);
    peer->write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    peer->flush();
  }
  QString Label() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
  QString StatusText() {
    return window.findChild<QLineEdit*>(QLatin1String(names::kText4))->text();
  }

  QTcpServer server;
  QTcpSocket* peer = nullptr;
};

// A live pass goes into the archive while it arrives: the archive window's
// pass list shows it growing, named after the server, and whole once the
// reception ends.
TEST_F(WindowArchiveLiveTest, LivePassEndsUpInThePassListAsItArrives) {
  ArchiveWindow* w = ShowArchive(0);
  const std::vector<fx::PassEvent> pass = fx::BuildPass(kFirstPass);
  const size_t half = pass.size() / 2;
  Send(std::span(pass).first(half));
  const QAbstractItemModel* m = w->Passes();
  const auto cell = [&](int column) { return m->data(m->index(0, column)).toString(); };
  ASSERT_TRUE(WaitFor([&] {
    return m->rowCount() == 1 && cell(PassListModel::Frames) == QString::number(half);
  })) << m->rowCount();
  EXPECT_EQ(cell(PassListModel::Sources), Label());
  EXPECT_EQ(cell(PassListModel::Start), PassTimeText(UtcMillis(pass.front().receivedMs)));
  EXPECT_FALSE(StatusText().contains(QStringLiteral("archive"))) << StatusText().toStdString();

  Send(std::span(pass).subspan(half));
  ASSERT_TRUE(
      WaitFor([&] { return session.decoder.FrameTotal() == Loaded(first)->decoder.FrameTotal(); }));
  window.OnDisconnect();
  ASSERT_TRUE(WaitFor([&] { return !front().LiveBusy(); }));
  ASSERT_TRUE(WaitFor([&] { return cell(PassListModel::Frames) == QString::number(pass.size()); }))
      << cell(PassListModel::Frames).toStdString();
  EXPECT_EQ(cell(PassListModel::End), PassTimeText(UtcMillis(pass.back().receivedMs)));
  EXPECT_EQ(front().LiveFramesArchived(), pass.size());
  // The same pass imported from its capture is the same pass: nothing new.
  EXPECT_EQ(Import({first}).at(0),
            QStringLiteral("first.kss: %1 frames, %2 telemetry frames, 0 new, %1 already archived")
                .arg(pass.size())
                .arg(Loaded(first)->decoder.FrameTotal()));
}

// Another program holding the archive: the live status line says that the
// archive is busy; the frames wait in the capture and are archived once the
// archive is free again.
TEST_F(WindowArchiveLiveTest, BusyArchiveIsSaidAndCaughtUpFromTheCapture) {
  Import({second});  // the archive exists
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(archivePath.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  const std::vector<fx::PassEvent> pass = fx::BuildPass(kFirstPass);
  Send(pass);
  // The busy timeout (5 s) passes before the archive gives up.
  ASSERT_TRUE(
      WaitFor([&] { return StatusText().contains(QStringLiteral("; archive busy")); }, 15000))
      << StatusText().toStdString();
  EXPECT_TRUE(StatusText().startsWith(QStringLiteral("connected to ") + Label()))
      << StatusText().toStdString();
  EXPECT_TRUE(StatusText().endsWith(QStringLiteral("; archive busy, 1 capture waiting")))
      << StatusText().toStdString();
  EXPECT_EQ(front().LiveFramesArchived(), 0u);

  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_TRUE(WaitFor([&] { return front().LiveFramesArchived() == pass.size(); }, 15000))
      << front().LiveFramesArchived();
  ASSERT_TRUE(WaitFor([&] { return !StatusText().contains(QStringLiteral("archive")); }))
      << StatusText().toStdString();
  window.OnDisconnect();
  ASSERT_TRUE(WaitFor([&] { return !front().LiveBusy(); }));
  const ArchiveContents contents = ContentsOf(archivePath);
  ASSERT_EQ(contents.passes.size(), 2u);
  EXPECT_EQ(std::get<2>(contents.passes[0]), pass.size());
  EXPECT_EQ(std::get<4>(contents.passes[0]), std::vector{Label().toStdString()});
}

}  // namespace
}  // namespace vorna3::ui
