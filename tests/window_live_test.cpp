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
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "support/capture_builder.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/live_dialogs.h"
#include "ui/main_window.h"
#include "window_env.h"

namespace vorna3::ui {
namespace {

namespace fx = fixture;

using support::WaitFor;

class WindowLiveTest : public testing::Test {
 protected:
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
  template <class T>
  T* Find(const char* name) {
    T* w = window.findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // EPS frames with bus voltage raw 100 * k, each with its timestamp frame.
  void Send(int first, int last) {
    fx::KissWriter w;
    for (int k = first; k <= last; ++k) {
      w.TimestampMs(fx::UtcMs(2024, 5, 17, 9, 41, static_cast<unsigned>(k)));
      w.Frame(0, fx::TelemetryFrame(static_cast<uint8_t>(k), 46, 240,
                                    fx::EpsPower{1, static_cast<int16_t>(100 * k), 3}.Fields()));
    }
    peer->write(reinterpret_cast<const char*>(w.Bytes().data()),
                static_cast<qint64>(w.Bytes().size()));
    peer->flush();
  }
  QString Counter() { return Find<QLineEdit>("Text2")->text(); }
  QString Voltage() { return Find<QLineEdit>("Text1_197")->text(); }

  support::TempDir dir;
  QTcpServer server;
  QTcpSocket* peer = nullptr;
  Session session{QLocale::c()};
  MainWindow window{session};
};

TEST_F(WindowLiveTest, ValuesFollowTheNewestSampleUntilTheUserMovesBack) {
  window.OnConnectServer();
  ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
  peer = server.nextPendingConnection();
  ASSERT_TRUE(WaitFor([&] { return window.Live() && window.Live()->IsConnected(); }));

  Send(1, 5);
  ASSERT_TRUE(WaitFor([&] { return Counter() == QStringLiteral("#5 / 5"); }))
      << Counter().toStdString();
  EXPECT_EQ(Voltage(), QStringLiteral("4.50"));  // 500 * 0.0089931
  const QString status = Find<QLineEdit>("Text4")->text();
  EXPECT_TRUE(status.startsWith(QStringLiteral("connected to 127.0.0.1:"))) << status.toStdString();
  EXPECT_TRUE(status.contains(QStringLiteral("5 frames, 5 telemetry frames")));
  EXPECT_TRUE(status.contains(QStringLiteral("recording VORNA3_2"))) << status.toStdString();
  EXPECT_TRUE(window.windowTitle().startsWith(
      QStringLiteral("VORNA-3 Telemetry Decoder (TERVO) \u2014 VORNA3_2")))
      << window.windowTitle().toStdString();

  // Moved back, the display stays on the chosen sample; only the range grows.
  Find<QScrollBar>("HScroll1")->setValue(2);
  EXPECT_EQ(Voltage(), QStringLiteral("1.80"));
  Send(6, 8);
  ASSERT_TRUE(WaitFor([&] { return Find<QScrollBar>("HScroll1")->maximum() == 8; }));
  EXPECT_EQ(Counter(), QStringLiteral("#2 / 8"));
  EXPECT_EQ(Voltage(), QStringLiteral("1.80"));
  EXPECT_EQ(Find<QAbstractItemView>("List2")->model()->rowCount(), 8);
  EXPECT_EQ(Find<QAbstractItemView>("Text3")->model()->rowCount(), 8);

  // Back at the end, it follows again.
  Find<QScrollBar>("HScroll1")->setValue(8);
  Send(9, 9);
  ASSERT_TRUE(WaitFor([&] { return Counter() == QStringLiteral("#9 / 9"); }))
      << Counter().toStdString();

  // Opening a file disconnects first; the capture is complete.
  const std::string capture = window.Live()->Reception().CapturePath();
  window.SetFileChoosers([] { return std::optional(std::vector<std::string>{}); },
                         [] { return std::optional<std::vector<std::string>>(); });
  window.OnOpenKissfile();
  EXPECT_EQ(window.Live(), nullptr);
  EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("MnuDisconnect"))->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
  Session reread{QLocale::c()};
  OpenKissfile(reread, [&] { return std::optional(std::vector{capture}); });
  EXPECT_EQ(reread.decoder.Store().Count(197), 9);
}

TEST_F(WindowLiveTest, ARefusedConnectionIsSaidOnTheStatusLine) {
  server.close();
  window.OnConnectServer();
  ASSERT_TRUE(WaitFor([&] { return Find<QLineEdit>("Text4")->text().contains("refused"); }));
  EXPECT_TRUE(Find<QLineEdit>("Text4")->text().startsWith(
      QStringLiteral("could not connect to 127.0.0.1:")));
  EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("MnuDisconnect"))->isEnabled());
}

// Answers the next dialog: `fill` sets its fields, then OK (or Cancel).
void Answer(const std::function<void(QDialog*)>& fill, bool ok = true) {
  QTimer::singleShot(0, [fill, ok] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    fill(d);
    ok ? d->accept() : d->reject();
  });
}

TEST(LiveDialogs, StartFromTheUsualDefaultsAndRememberTheLastAnswer) {
  FreshSettings fresh;
  Answer([](QDialog*) {});
  const auto first = AskKissServer(nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->host, QStringLiteral("localhost"));
  EXPECT_EQ(first->port, 8001);

  Answer([](QDialog* d) {
    d->findChild<QLineEdit*>(QStringLiteral("LiveHost"))->setText(QStringLiteral("modem.local"));
    d->findChild<QSpinBox*>(QStringLiteral("LivePort"))->setValue(8100);
  });
  AskKissServer(nullptr);
  Answer([](QDialog*) {});
  const auto again = AskKissServer(nullptr);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Describe(), QStringLiteral("modem.local:8100"));

  // A serial port may be typed; 9600 Bd unless another speed is chosen.
  Answer([](QDialog* d) {
    d->findChild<QComboBox*>(QStringLiteral("LiveDevice"))
        ->setCurrentText(QStringLiteral("/dev/ttyUSB7"));
  });
  const auto serial = AskSerialTnc(nullptr);
  ASSERT_TRUE(serial);
  EXPECT_EQ(serial->Describe(), QStringLiteral("/dev/ttyUSB7 at 9600 Bd"));
  Answer([](QDialog*) {}, false);
  EXPECT_FALSE(AskSerialTnc(nullptr));
}

}  // namespace
}  // namespace vorna3::ui
