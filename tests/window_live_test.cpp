// The window during live reception: connect through the (injected) dialog,
// frames from a real loopback server, the display following them.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include "support/capture_builder.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/live_dialogs.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "ui/status_line.h"
#include "window_env.h"

namespace vorna3::ui {
namespace {

namespace fx = fixture;

using support::WaitFor;

// Fixture for the live tests: a temp folder whose conf.ini sets the capture folder, a loopback TCP
// server on a free port, and a window whose connect dialogs are answered in code instead of being
// shown.
class WindowLiveTest : public testing::Test {
 protected:
  // Order matters here. conf.ini must exist before ApplySettings reads the folder. Listening on
  // port 0 lets the system choose a free port. The dialog lambda reads serverPort() only when the
  // window asks for a target, so it gets the bound port.
  void SetUp() override {
    ASSERT_TRUE(dir.IsValid());
    QFile conf(dir.QtFile(QStringLiteral("conf.ini")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(("CAPTURE_PATH=" + dir.QtPath() + "/captures\n").toUtf8());
    conf.close();
    window.ApplySettings(dir.Path());
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    window.SetLiveDialogs(
        [this] {
          LiveTarget t;
          t.host = QStringLiteral("127.0.0.1");
          t.port = server.serverPort();
          return std::optional(t);
        },
        [] { return std::optional<LiveTarget>(); });
  }
  // Finds a child of the window by object name. If none exists, it records a non-fatal failure
  // naming the widget and returns null.
  template <class T>
  T* Find(const QString& name) {
    T* w = window.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  // EPS frames with bus voltage raw 100 * k, each with its timestamp frame.
  void Send(int first, int last) {
    // Every frame from first to last goes into one buffer, each preceded by its timestamp record.
    // The frame counter byte is k, and the EPS bus voltage raw value is 100 * k, so k = 5 gives
    // 500.
    fx::KissWriter w;
    for (int k = first; k <= last; ++k) {
      w.TimestampMs(fx::UtcMs(2024, 5, 17, 9, 41, static_cast<unsigned>(k)));
      w.Frame(0, fx::TelemetryFrame(static_cast<uint8_t>(k), 46, 240,
                                    fx::EpsPower{1, static_cast<int16_t>(100 * k), 3}.Fields()));
    }
    // The whole buffer goes out in one write. The window may still receive it in several chunks,
    // so the tests wait on what the window shows rather than on the socket.
    peer->write(reinterpret_cast<const char*>(w.Bytes().data()),
                static_cast<qint64>(w.Bytes().size()));
    // flush pushes the bytes out right away; WaitFor then turns the event loop until the window
    // has decoded them.
    peer->flush();
  }
  // Counter reads the "#current / total" field; Voltage reads the value field for item 197.
  QString Counter() { return Find<QLineEdit>(names::kText2)->text(); }
  QString Voltage() { return Find<QLineEdit>(names::Text1(197))->text(); }

  support::TempDir dir;
  QTcpServer server;
  // Set by each test once the server has accepted the window's connection. The socket that
  // nextPendingConnection returns is a child of the server.
  QTcpSocket* peer = nullptr;
  // Declared before the window, so it is constructed first and destroyed last, since the window is
  // built on it.
  Session session{QLocale::c()};
  MainWindow window{session};
};

// One connection carries nine frames. The shown sample follows the newest one only while the
// scrollbar sits at its end.
TEST_F(WindowLiveTest, ValuesFollowTheNewestSampleUntilTheUserMovesBack) {
  // The dialog answer leads to an asynchronous connect. The test first waits until the server sees
  // the connection, then until the window's live object reports that it is connected.
  window.OnConnectServer();
  ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
  peer = server.nextPendingConnection();
  ASSERT_TRUE(WaitFor([&] { return window.Live() && window.Live()->IsConnected(); }));

  Send(1, 5);
  ASSERT_TRUE(WaitFor([&] { return Counter() == QStringLiteral("#5 / 5"); }))
      << Counter().toStdString();
  // Five samples at raw 100..500: the counter follows to #5, and 500 * 0.0089931 = 4.4966 is shown
  // as 4.50.
  EXPECT_EQ(Voltage(), QStringLiteral("4.50"));  // 500 * 0.0089931
  // The status line reports the peer, the frame counts and the capture being recorded.
  const QString status = Find<QLineEdit>(names::kText4)->text();
  EXPECT_TRUE(status.startsWith(QStringLiteral("connected to 127.0.0.1:"))) << status.toStdString();
  EXPECT_TRUE(status.contains(QStringLiteral("5 frames, 5 telemetry frames")));
  EXPECT_TRUE(status.contains(QStringLiteral("recording VORNA3_2"))) << status.toStdString();
  EXPECT_TRUE(window.windowTitle().startsWith(
      QStringLiteral("VORNA-3 Telemetry Decoder (TERVO) \u2014 VORNA3_2")))
      << window.windowTitle().toStdString();

  // Moved back, the display stays on the chosen sample; only the range grows.
  Find<QScrollBar>(names::kHScroll1)->setValue(2);
  // Value 2 selects the second sample: raw 200 * 0.0089931 = 1.798, shown as 1.80.
  EXPECT_EQ(Voltage(), QStringLiteral("1.80"));
  // Frames 6 to 8 raise the scrollbar maximum to the sample count, 8, while its value stays at 2.
  Send(6, 8);
  ASSERT_TRUE(WaitFor([&] { return Find<QScrollBar>(names::kHScroll1)->maximum() == 8; }));
  EXPECT_EQ(Counter(), QStringLiteral("#2 / 8"));
  EXPECT_EQ(Voltage(), QStringLiteral("1.80"));
  // The frame log and the hex dump each hold one row per received frame, 8 so far.
  EXPECT_EQ(Find<QAbstractItemView>(names::kList2)->model()->rowCount(), 8);
  EXPECT_EQ(Find<QAbstractItemView>(names::kText3)->model()->rowCount(), 8);

  // Back at the end, it follows again.
  Find<QScrollBar>(names::kHScroll1)->setValue(8);
  // With the bar at its maximum 8, frame 9 moves the shown sample to #9.
  Send(9, 9);
  ASSERT_TRUE(WaitFor([&] { return Counter() == QStringLiteral("#9 / 9"); }))
      << Counter().toStdString();

  // Opening a file disconnects first; the capture is complete.
  const std::string capture = window.Live()->Reception().CapturePath();
  // The Kissfile chooser answers with an empty list rather than a cancel, so OnOpenKissfile gets
  // past the dialog without loading anything. The disconnect that comes with it is what the test
  // checks.
  window.SetFileChoosers([] { return std::optional(std::vector<std::string>{}); },
                         [] { return std::optional<std::vector<std::string>>(); });
  window.OnOpenKissfile();
  EXPECT_EQ(window.Live(), nullptr);
  EXPECT_FALSE(window.findChild<QAction*>(QLatin1String(names::kMnuDisconnect))->isEnabled());
  // The window closes its side; the peer sees this only after the event loop has run.
  ASSERT_TRUE(WaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
  // A separate session reads the recorded capture back. All nine bus voltage samples in it show
  // the file was complete when the connection closed.
  Session reread{QLocale::c()};
  OpenKissfile(reread, [&] { return std::optional(std::vector{capture}); });
  EXPECT_EQ(reread.decoder.Store().Count(197), 9);
}

// The frame log and the hex dump show the newest line while their last line
// is in view, as the values follow the newest sample; scrolled away, they
// stay where the user left them.
TEST_F(WindowLiveTest, FrameLogAndHexDumpFollowTheNewestLineUntilTheUserScrollsAway) {
  // The window must be shown and exposed so the views get real viewport sizes. Without that the
  // scrollbar ranges would stay 0 and the follow checks would pass trivially.
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.OnConnectServer();
  ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
  peer = server.nextPendingConnection();
  ASSERT_TRUE(WaitFor([&] { return window.Live() && window.Live()->IsConnected(); }));

  // Pairs a view's object name with the index of the tab page that holds it.
  struct Case {
    const char* list;
    int tab;  // the tab page that shows it
  };
  // Counts frames across both cases, because the same connection keeps sending. The hex dump case
  // starts with the 70 rows that the frame log case already received.
  int sent = 0;
  for (const Case& c : {Case{names::kList2, 2}, Case{names::kText3, 1}}) {
    SCOPED_TRACE(c.list);
    // processEvents lets the newly selected page lay out before its scrollbar is read.
    Find<QTabWidget>(names::kSSTab1)->setCurrentIndex(c.tab);
    QApplication::processEvents();
    auto* view = Find<QAbstractItemView>(c.list);
    QScrollBar* bar = view->verticalScrollBar();
    // The hex dump followed while its page was not shown.
    EXPECT_EQ(bar->value(), bar->maximum());
    // Sends the next frames and waits until the view has one row per frame sent. A failed ASSERT
    // inside the lambda only returns from the lambda, so the case goes on after recording the
    // failure.
    const auto sendAndShow = [&](int frames) {
      Send(sent + 1, sent + frames);
      sent += frames;
      ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() == sent; }));
      QApplication::processEvents();
    };

    // More lines than the view holds: the newest is in view.
    sendAndShow(40);
    // Forty rows must overflow the viewport; otherwise the maximum is 0 and value == maximum
    // proves nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The newest row's rectangle must lie wholly inside the viewport, not just be reachable by
    // scrolling.
    const QRect last = view->visualRect(view->model()->index(sent - 1, 0));
    EXPECT_TRUE(last.top() >= 0 && last.bottom() < view->viewport()->height()) << last.top();

    // Scrolled away from the end, the lines in view stay.
    bar->setValue(bar->maximum() - 5);
    // Five steps above the end; this position must survive the next 20 rows even though the
    // maximum grows.
    const int away = bar->value();
    sendAndShow(20);
    EXPECT_EQ(bar->value(), away);
    EXPECT_LT(bar->value(), bar->maximum());

    // Back at the end, it follows again.
    bar->setValue(bar->maximum());
    // Back at the maximum, ten more rows move the bar to the new maximum again.
    sendAndShow(10);
    EXPECT_EQ(bar->value(), bar->maximum());
  }
}

// With a tail of 40, the frame log and hex dump drop old rows during a 200-frame pass, while the
// sample counter keeps every sample.
TEST_F(WindowLiveTest, ALongRunKeepsTheNewestLinesAndDisconnectIsSaid) {
  // Sets the row limit for the frame log and hex dump. The checks below allow up to 45 rows, which
  // is 40 plus an eighth.
  window.SetLiveTail(40);
  window.OnConnectServer();
  ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
  peer = server.nextPendingConnection();
  ASSERT_TRUE(WaitFor([&] { return window.Live() && window.Live()->IsConnected(); }));
  auto* log = Find<QAbstractItemView>(names::kList2);
  auto* hex = Find<QAbstractItemView>(names::kText3);
  // Ten batches of 20 frames: k = 1, 21, …, 181. The last batch ends at frame 200.
  for (int k = 1; k <= 200; k += 20) {
    Send(k, k + 19);
    ASSERT_TRUE(WaitFor([&] { return Counter().endsWith(QStringLiteral("/ %1").arg(k + 19)); }));
    // The log's last row must begin with the newest frame's number, k + 19, before the row counts
    // are checked.
    ASSERT_TRUE(WaitFor([&] {
      return log->model()
          ->index(log->model()->rowCount() - 1, 0)
          .data()
          .toString()
          .startsWith(QString::number(k + 19));
    }));
    // The newest lines, at most an eighth more than the tail.
    EXPECT_LE(log->model()->rowCount(), 45);
    EXPECT_LE(hex->model()->rowCount(), 45);
  }
  // The first row's number follows from the row count. With 42 rows, for example, the log holds
  // frames 159 to 200, so the first row starts with "159".
  EXPECT_GE(log->model()->rowCount(), 40);
  const QString first = log->model()->index(0, 0).data().toString();
  EXPECT_TRUE(first.startsWith(QString::number(200 - log->model()->rowCount() + 1)))
      << first.toStdString();
  // The hex dump is trimmed to the same number of rows as the frame log.
  EXPECT_EQ(hex->model()->rowCount(), log->model()->rowCount());
  // The histories keep every sample of the pass.
  EXPECT_EQ(Counter(), QStringLiteral("#200 / 200"));

  // After disconnecting, the status line names the peer's port and the total of 200 frames
  // received.
  window.OnDisconnect();
  EXPECT_TRUE(Find<QLineEdit>(names::kText4)
                  ->text()
                  .startsWith(QStringLiteral("disconnected from 127.0.0.1:%1 — 200 frames")
                                  .arg(server.serverPort())))
      << Find<QLineEdit>(names::kText4)->text().toStdString();
}

// Forwarding to an HTTP collector depends on complete station settings, and the status line
// reports either the missing keys or the forwarding counters.
TEST_F(WindowLiveTest, LiveFramesGoToTheCollectorsAndTheStatusLineSaysHowMany) {
  support::HttpServer collector;
  // Rewrites conf.ini with archiving off, the given station lines and the collector's URL, then
  // applies it to the fixture window.
  const auto configure = [&](const std::string& station) {
    dir.Write("conf.ini", "CAPTURE_PATH=" + dir.Path() + "/captures\nARCHIVE=NO\n" + station +
                              "FORWARD_URLS=" + collector.Url("/api/").toString().toStdString() +
                              "\n");
    window.ApplySettings(dir.Path());
  };
  // Each connection starts its own count, so the wait is on "/ N" with N = last - first + 1.
  // Frames 1 and 2 give "/ 2".
  const auto connectAndSend = [&](int first, int last) {
    window.OnConnectServer();
    ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    peer = server.nextPendingConnection();
    ASSERT_TRUE(WaitFor([&] { return window.Live() && window.Live()->IsConnected(); }));
    Send(first, last);
    ASSERT_TRUE(
        WaitFor([&] { return Counter().endsWith(QStringLiteral("/ %1").arg(last - first + 1)); }));
  };
  // Collectors named, the station not complete: nothing is sent, and why.
  configure("STATION=N0CALL\n");
  // Only STATION is set, so the status line names the keys that are still missing.
  connectAndSend(1, 2);
  EXPECT_TRUE(Find<QLineEdit>(names::kText4)
                  ->text()
                  .endsWith(QStringLiteral("not forwarding: the settings need LOCATION, NORAD_ID")))
      << Find<QLineEdit>(names::kText4)->text().toStdString();
  window.OnDisconnect();
  // Nothing reached the collector while the settings were incomplete.
  EXPECT_TRUE(collector.requests.empty());

  Session fresh{QLocale::c()};
  // A new session and window, with their own dialog answers. The complete settings are applied to
  // this window before it connects.
  MainWindow second{fresh};
  second.SetLiveDialogs(
      [this] {
        LiveTarget t;
        t.host = QStringLiteral("127.0.0.1");
        t.port = server.serverPort();
        return std::optional(t);
      },
      [] { return std::optional<LiveTarget>(); });
  // STATION, LOCATION and NORAD_ID together satisfy the forwarding check.
  dir.Write("conf.ini", "CAPTURE_PATH=" + dir.Path() +
                            "/captures\nARCHIVE=NO\nSTATION=N0CALL\n"
                            "LOCATION=49.73145,8.95564\nNORAD_ID=99999\nFORWARD_URLS=" +
                            collector.Url("/api/").toString().toStdString() + "\n");
  second.ApplySettings(dir.Path());
  second.OnConnectServer();
  ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
  peer = server.nextPendingConnection();
  ASSERT_TRUE(WaitFor([&] { return second.Live() && second.Live()->IsConnected(); }));
  Send(3, 5);
  // Frames 3 to 5 produce one request each, three in all.
  ASSERT_TRUE(WaitFor([&] { return collector.requests.size() == 3; }));
  QLineEdit* status = second.findChild<QLineEdit*>(QLatin1String(names::kText4));
  // The counters at the end of the status line settle only after the collector has answered all
  // three requests.
  ASSERT_TRUE(WaitFor([&] {
    return status->text().endsWith(QStringLiteral("forwarded 3, waiting 0, refused 0"));
  })) << status->text().toStdString();
  // The source parameter of each request carries the STATION value from conf.ini.
  EXPECT_TRUE(QUrlQuery(collector.requests[0].url).queryItemValue(QStringLiteral("source")) ==
              QStringLiteral("N0CALL"));
}

TEST_F(WindowLiveTest, TheStatusLineSaysWhatWaitsForTheTeamArchive) {
  // A team archive whose server is not there (a socket folder without a
  // server: nothing leaves this machine).
  dir.Write("conf.ini", "CAPTURE_PATH=" + dir.Path() + "/captures\nARCHIVE_PATH=" + dir.Path() +
                            "/archive.sqlite\nARCHIVE_URL=postgresql://station@/vorna3?host=" +
                            dir.Path() + "\n");
  // ARCHIVE_URL points its host at the temp folder, where no server is listening.
  window.ApplySettings(dir.Path());
  window.OnConnectServer();
  ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
  peer = server.nextPendingConnection();
  ASSERT_TRUE(WaitFor([&] { return window.Live() && window.Live()->IsConnected(); }));
  Send(1, 3);
  // The second argument gives a longer limit than the other waits. Every poll sends one more frame
  // numbered 4, so the status line is rebuilt and can pick up the archive state.
  ASSERT_TRUE(WaitFor(
      [&] {
        Send(4, 4);  // a redraw with the sender's newest words
        return Find<QLineEdit>(names::kText4)
            ->text()
            .contains(QStringLiteral("team archive unreachable"));
      },
      15000))
      << Find<QLineEdit>(names::kText4)->text().toStdString();
}

TEST_F(WindowLiveTest, AFirstConnectionThatFailsLeavesNoServerInTheTitle) {
  // With the server closed before connecting, the first connection attempt fails.
  server.close();
  window.OnConnectServer();
  // The Disconnect action is disabled once the failure has been handled.
  ASSERT_TRUE(WaitFor([&] {
    return !window.findChild<QAction*>(QLatin1String(names::kMnuDisconnect))->isEnabled();
  }));
  // The title stays the bare caption with its trailing space; no server name is appended.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("VORNA-3 Telemetry Decoder (TERVO) "));
}

// Shows the full text when it fits, the short form when only that fits, and otherwise a text that
// still keeps the end of the file name. The full text always stays in text() and, whenever not all
// of it is shown, in the tooltip.
TEST(StatusLine, ATextTooWideShowsItsShortFormOrItsEndsNeverACutName) {
  StatusLine line;
  const QString text = QStringLiteral(
      "connected to localhost:8001 — 31 frames, 31 telemetry frames — recording "
      "VORNA3_20261213_080858.kss");
  const QString shorter = QStringLiteral(
      "connected to localhost:8001 — 31 frames — recording VORNA3_20261213_080858.kss");
  // Both widths are measured with the line's own font, so adding 40 gives room to spare.
  const int wide = QFontMetrics(line.font()).horizontalAdvance(text);
  const int narrow = QFontMetrics(line.font()).horizontalAdvance(shorter);
  const struct {
    int width;
    bool whole, isShort;
  } cases[] = {{wide + 40, true, false}, {narrow + 40, false, true}, {narrow / 2, false, false}};
  for (const auto& c : cases) {
    line.resize(c.width, 20);
    line.Show(text, shorter);
    EXPECT_EQ(line.text(), text);  // what is copied is always whole
    const QString shown = line.Shown();
    EXPECT_EQ(shown == text, c.whole) << c.width;
    EXPECT_EQ(shown == shorter, c.isShort) << c.width;
    EXPECT_TRUE(shown.endsWith(QStringLiteral("080858.kss"))) << shown.toStdString();
    EXPECT_EQ(line.toolTip(), c.whole ? QString() : text);
  }
}

TEST_F(WindowLiveTest, ARefusedConnectionIsSaidOnTheStatusLine) {
  server.close();
  window.OnConnectServer();
  // A refused connection is reported on the status line with the host and port, and Disconnect
  // stays disabled.
  ASSERT_TRUE(WaitFor([&] { return Find<QLineEdit>(names::kText4)->text().contains("refused"); }));
  EXPECT_TRUE(Find<QLineEdit>(names::kText4)
                  ->text()
                  .startsWith(QStringLiteral("could not connect to 127.0.0.1:")));
  EXPECT_FALSE(window.findChild<QAction*>(QLatin1String(names::kMnuDisconnect))->isEnabled());
}

// Answers the next dialog: `fill` sets its fields, then OK (or Cancel).
void Answer(const std::function<void(QDialog*)>& fill, bool ok = true) {
  // The zero-delay timer fires once the dialog's own modal loop is processing events, so
  // activeModalWidget is the dialog. It must be queued before the call that blocks.
  QTimer::singleShot(0, [fill, ok] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    fill(d);
    ok ? d->accept() : d->reject();
  });
}

TEST(LiveDialogs, StartFromTheUsualDefaultsAndRememberTheLastAnswer) {
  // With no edits, the first server dialog returns localhost and port 8001.
  FreshSettings fresh;
  Answer([](QDialog*) {});
  const auto first = AskKissServer(nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->host, QStringLiteral("localhost"));
  EXPECT_EQ(first->port, 8001);

  // Host and port are changed and accepted. That call's result is not needed; the next dialog is
  // expected to open with these values.
  Answer([](QDialog* d) {
    d->findChild<QLineEdit*>(QLatin1String(names::live::kHost))
        ->setText(QStringLiteral("modem.local"));
    d->findChild<QSpinBox*>(QLatin1String(names::live::kPort))->setValue(8100);
  });
  AskKissServer(nullptr);
  Answer([](QDialog*) {});
  // Accepted without edits, the third dialog returns the answer remembered from the second.
  const auto again = AskKissServer(nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Describe(), QStringLiteral("modem.local:8100"));

  // A serial port may be typed; 9600 Bd unless another speed is chosen.
  Answer([](QDialog* d) {
    // The device is typed into the editable combo box; the speed stays at its 9600 Bd default.
    d->findChild<QComboBox*>(QLatin1String(names::live::kDevice))
        ->setCurrentText(QStringLiteral("/dev/ttyUSB7"));
  });
  const auto serial = AskSerialTnc(nullptr);
  ASSERT_TRUE(serial);
  EXPECT_EQ(serial->Describe(), QStringLiteral("/dev/ttyUSB7 at 9600 Bd"));
  // Cancel makes AskSerialTnc return an empty optional.
  Answer([](QDialog*) {}, false);
  EXPECT_FALSE(AskSerialTnc(nullptr));
}

}  // namespace
}  // namespace vorna3::ui
