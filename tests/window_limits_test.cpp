// Limits in the window, offscreen: the value fields' level colours, the
// chart's limit lines, "Set Limits…" and "Clear Limits" saving limits.ini,
// limits.ini read at start, and the crossings of a live pass from a loopback
// KISS server on the "Limits" tab.
#include "ui/window_limits.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>
#include <cmath>

#include "output/limits_file.h"
#include "support/capture_builder.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/channel_panels.h"
#include "ui/history_chart.h"
#include "ui/limit_colours.h"
#include "ui/limit_overlay.h"
#include "ui/limits_dialog.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "ui/window_picture.h"
#include "window_env.h"

namespace vorna3::ui {
namespace {

namespace fx = fixture;
using support::ReadFile;
using support::WaitFor;

const std::string kPassKss = std::string(VORNA3_SOURCE_DIR) + "/samples/pass.kss";

// In samples/pass.kss, sample 1: Bus Voltage 8.09 V, Board Temperature
// 27.03 C, S1 Current 305.69 mA (57 samples); sample 2: 26.66 C; sample 4:
// 25.91 C.
constexpr char kLimits[] =
    "# bus voltage\n"
    "197=7.9,8.0,8.1,8.11\n"
    "198=,,26.5,27\n"
    "255=100,,300,\n";

QColor Background(const QLineEdit* field) {
  return field->palette().color(QPalette::Base);
}
QColor TextColour(const QLineEdit* field) {
  return field->palette().color(QPalette::Text);
}

int LimitsTab(const QTabWidget* tabs) {
  return tabs->indexOf(tabs->findChild<QWidget*>(QLatin1String(names::kLimitsPage)));
}

// WCAG contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto linear = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class WindowLimitsTest : public testing::Test {
 protected:
  WindowLimitsTest() {
    window.SetFileChoosers([] { return std::optional(std::vector{kPassKss}); },
                           [] { return std::optional<std::vector<std::string>>(); });
    window.showMessage = [this](const QString& title, const QString& text) {
      messages << title + u'|' + text;
    };
  }
  template <class T>
  T* Find(const QString& name) {
    T* w = window.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  QLineEdit* Field(int channel) { return window.Channel(channel).value; }
  QString Status() { return Find<QLineEdit>(names::kText4)->text(); }
  void UseLimits(std::string_view text) { window.Limits().Load(dir.Write("limits.ini", text)); }
  // The value field's context menu, as a right click opens it.
  QAction* MenuAction(int channel, const char* name) {
    const QPoint at(5, 5);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, Field(channel)->mapToGlobal(at));
    QApplication::sendEvent(Field(channel), &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_NE(menu, nullptr);
    if (!menu) return nullptr;
    menu->hide();
    return menu->findChild<QAction*>(QLatin1String(name));
  }
  LimitsDialog* OpenDialog(int channel) {
    MenuAction(channel, names::kSetLimits)->trigger();
    return window.findChild<LimitsDialog*>();
  }
  static void Type(LimitsDialog* dialog, const std::array<const char*, 4>& limits) {
    const char* fields[] = {names::limits::kRedLow, names::limits::kYellowLow,
                            names::limits::kYellowHigh, names::limits::kRedHigh};
    for (int i = 0; i < 4; ++i)
      dialog->findChild<QLineEdit*>(QLatin1String(fields[i]))
          ->setText(QString::fromLatin1(limits[i]));
  }
  static QPushButton* Ok(LimitsDialog* dialog) {
    return dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  }

  support::TempDir dir;
  Session session{QLocale::c()};
  MainWindow window{session};
  QStringList messages;
};

// A field shows the level of the sample on display; without limits, for a
// nominal value, and for a sample its channel does not have, its usual look.
TEST_F(WindowLimitsTest, AFieldShowsTheLevelOfTheSampleShown) {
  UseLimits(kLimits);
  window.OnOpenKissfile();
  const QColor black = QApplication::palette().color(QPalette::Text);
  const struct {
    int sample;
    int channel;
    QColor background, text;
  } cases[] = {
      {1, 198, kRedLevel, Qt::white},    {1, 255, kYellowLevel, Qt::black},
      {1, 197, kSelectedField, black},   {1, 196, kOtherField, black},
      {2, 198, kYellowLevel, Qt::black}, {4, 198, kOtherField, black},
      {60, 255, kOtherField, black},  // S1 Current has 57 samples
  };
  for (const auto& c : cases) {
    Find<QScrollBar>(names::kHScroll1)->setValue(c.sample);
    SCOPED_TRACE(testing::Message() << "sample " << c.sample << ", channel " << c.channel);
    EXPECT_EQ(Background(Field(c.channel)), c.background);
    EXPECT_EQ(TextColour(Field(c.channel)), c.text);
  }

  // Selected and out of limits, the level shows; back on a nominal sample,
  // the highlight.
  window.OnChannelSelected(198);
  Find<QScrollBar>(names::kHScroll1)->setValue(1);
  EXPECT_EQ(Background(Field(198)), kRedLevel);
  Find<QScrollBar>(names::kHScroll1)->setValue(4);
  EXPECT_EQ(Background(Field(198)), kSelectedField);
}

// Text stays readable on the level colours, they are told apart from the
// field colours without limits, and they come through the window picture's
// 256-colour palette exactly.
TEST_F(WindowLimitsTest, LevelColoursAreReadableDistinctAndSurviveThePicture) {
  for (const Level level : {Level::Yellow, Level::Red}) {
    const FieldLook look = *LevelLook(level);
    EXPECT_GE(Contrast(look.background, look.text), 4.5) << LevelName(level);
    for (const QColor& other : {kSelectedField, kOtherField, kUnselectedField}) {
      const double distance =
          std::hypot(look.background.red() - other.red(), look.background.green() - other.green(),
                     look.background.blue() - other.blue());
      EXPECT_GE(distance, 150) << LevelName(level) << " " << other.name().toStdString();
    }
    EXPECT_NE(look.background.rgb(), kTransparentColour);
  }
  EXPECT_FALSE(LevelLook(Level::Nominal));

  UseLimits(kLimits);
  window.OnOpenKissfile();
  window.resize(window.minimumSize());
  window.show();
  ASSERT_TRUE(WaitFor([&] { return window.isVisible(); }));
  QApplication::processEvents();
  QImage picture;
  ASSERT_TRUE(picture.loadFromData(GrabPicture(window.centralWidget(), {}), "BMP"));
  const QImage png = PaletteImage(picture);
  ASSERT_LE(png.colorCount(), kMaxPaletteColours);
  // Right of the value text, inside the field's frame.
  for (const auto& [channel, colour] : {std::pair{198, kRedLevel}, std::pair{255, kYellowLevel}}) {
    QLineEdit* field = Field(channel);
    const QPoint at =
        field->mapTo(window.centralWidget(), QPoint(field->width() - 5, field->height() / 2));
    EXPECT_EQ(QColor(png.pixel(at)), colour) << channel;
  }
}

TEST_F(WindowLimitsTest, TheChartDrawsTheLimitsAndColoursWhatLiesBeyond) {
  UseLimits(kLimits);
  window.OnOpenKissfile();
  window.OnChannelSelected(198);
  const auto* chart = Find<HistoryChart>(names::kMSChart1);
  const LimitOverlay& drawn = chart->Limits();
  ASSERT_EQ(drawn.Lines().size(), 2u);
  EXPECT_EQ(drawn.Lines()[0].value, 26.5);
  EXPECT_EQ(drawn.Lines()[0].level, Level::Yellow);
  EXPECT_EQ(drawn.Lines()[1].value, 27);
  EXPECT_EQ(drawn.Lines()[1].level, Level::Red);
  ASSERT_FALSE(drawn.BeyondRows().empty());
  const ChannelStore& store = session.decoder.Store();
  size_t beyond = 0;
  for (int k = 1; k <= store.Count(198); ++k) {
    const double v = store.Value(198, k);
    if (v <= 26.5) continue;
    ASSERT_LT(beyond, drawn.BeyondRows().size());
    EXPECT_EQ(drawn.BeyondRows()[beyond].row, k - 1);
    EXPECT_EQ(drawn.BeyondRows()[beyond].level, v > 27 ? Level::Red : Level::Yellow);
    ++beyond;
  }
  EXPECT_EQ(beyond, drawn.BeyondRows().size());
  // A saved SVG has them as lines of their colours, not as a picture.
  window.show();
  QApplication::processEvents();
  const QString svg = dir.QtFile(QStringLiteral("chart.svg"));
  Find<HistoryChart>(names::kMSChart1)
      ->SetSavePathChooser([&](const QString&, const QString&, const QString&) { return svg; });
  chart->SaveSvgAction()->trigger();
  const std::string saved = ReadFile(svg.toStdString());
  EXPECT_NE(saved.find("stroke=\"" + kRedLevel.name().toStdString() + "\""), std::string::npos);
  EXPECT_NE(saved.find("stroke=\"" + kYellowLevel.name().toStdString() + "\""), std::string::npos);
  EXPECT_EQ(saved.find("<image"), std::string::npos);
  // The line style draws them too; the value axis takes in every limit.
  window.findChild<QAbstractButton*>(QLatin1String(names::kCheck1))->click();
  EXPECT_EQ(chart->Limits().Lines().size(), 2u);
  UseLimits("198=0,1,2,100\n");
  const auto* y = qobject_cast<QValueAxis*>(window.Chart()->axes(Qt::Vertical).value(0));
  ASSERT_NE(y, nullptr);
  EXPECT_LE(y->min(), 0);
  EXPECT_GE(y->max(), 100);
  // A channel without limits draws none.
  window.OnChannelSelected(196);
  EXPECT_TRUE(chart->Limits().Lines().empty());
  EXPECT_FALSE(chart->Limits().isVisible());
}

TEST_F(WindowLimitsTest, SetLimitsSavesTheFileAndShowsThemAtOnce) {
  const std::string path = dir.Write("limits.ini", "# mine\n196=,,5,6\n");
  window.Limits().Load(path);
  window.OnOpenKissfile();
  ASSERT_EQ(Background(Field(198)), kOtherField);
  EXPECT_FALSE(MenuAction(198, names::kClearLimits)->isEnabled());

  LimitsDialog* dialog = OpenDialog(198);
  ASSERT_NE(dialog, nullptr);
  // Out of order, or not a number: refused, with the reason.
  const struct {
    std::array<const char*, 4> typed;
    const char* problem;
  } refused[] = {
      {{"", "27", "26.5", ""}, "Out of order: yellow high is below yellow low."},
      {{"30", "", "", "27"}, "Out of order: red high is below red low."},
      {{"", "", "x", ""}, "Yellow high is not a number."},
  };
  for (const auto& r : refused) {
    Type(dialog, r.typed);
    EXPECT_EQ(dialog->findChild<QLabel*>(QLatin1String(names::limits::kProblem))->text(),
              r.problem);
    EXPECT_FALSE(Ok(dialog)->isEnabled()) << r.problem;
  }
  EXPECT_EQ(ReadFile(path), "# mine\n196=,,5,6\n");

  Type(dialog, {"", "", "26.5", "27"});
  ASSERT_TRUE(Ok(dialog)->isEnabled());
  Ok(dialog)->click();
  EXPECT_EQ(ReadFile(path), "# mine\n196=,,5,6\n198=,,26.5,27\n");
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(Background(Field(198)), kRedLevel);  // 27.03 C at sample 1
  EXPECT_TRUE(Status().startsWith("limits of Board Temperature set")) << Status().toStdString();

  // The dialog shows the limits in use; "Clear Limits" removes them.
  ASSERT_TRUE(WaitFor([&] { return window.findChild<LimitsDialog*>() == nullptr; }));
  dialog = OpenDialog(198);
  EXPECT_EQ(dialog->findChild<QLineEdit*>(QLatin1String(names::limits::kRedHigh))->text(), "27");
  dialog->reject();
  MenuAction(198, names::kClearLimits)->trigger();
  EXPECT_EQ(ReadFile(path), "# mine\n196=,,5,6\n");
  EXPECT_EQ(Background(Field(198)), kOtherField);
  EXPECT_EQ(TextColour(Field(198)), QApplication::palette().color(QPalette::Text));
  EXPECT_TRUE(messages.isEmpty());
}

// Numbers in the user's locale, or with a point; a group separator is no
// part of a number.
TEST(LimitsDialogNumbers, TheLocalesDecimalSeparatorOrAPoint) {
  const QLocale german(QLocale::German, QLocale::Germany);
  const struct {
    const char* typed;
    std::optional<double> read;
  } cases[] = {{"6,4", 6.4}, {"6.4", 6.4}, {"-0,5", -0.5}, {"1.000", 1.0}, {"", std::nullopt}};
  for (const auto& c : cases) {
    LimitsDialog dialog(QStringLiteral("Bus Voltage (V)"), {}, german);
    dialog.findChild<QLineEdit*>(QLatin1String(names::limits::kRedHigh))
        ->setText(QString::fromLatin1(c.typed));
    ASSERT_TRUE(dialog.Limits()) << c.typed;
    EXPECT_EQ(dialog.Limits()->redHigh, c.read) << c.typed;
  }
  // Shown as the locale writes them.
  LimitsDialog shown(QStringLiteral("Uptime"), {std::nullopt, 0.25, 86400, std::nullopt}, german);
  EXPECT_EQ(shown.findChild<QLineEdit*>(QLatin1String(names::limits::kYellowLow))->text(), "0,25");
  EXPECT_EQ(shown.findChild<QLineEdit*>(QLatin1String(names::limits::kYellowHigh))->text(),
            "86400");
}

// A file that cannot be written: the reason is said, the dialog keeps what
// was typed, and the file and the limits in use stay.
TEST_F(WindowLimitsTest, AFileThatCannotBeWrittenLosesNothing) {
  dir.Write("plain", "a file where the folder should be");
  window.Limits().Load(dir.File("plain/limits.ini"));
  window.OnOpenKissfile();
  LimitsDialog* dialog = OpenDialog(198);
  Type(dialog, {"", "", "26.5", "27"});
  Ok(dialog)->click();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(
      messages[0].startsWith("Limits not saved|The limits of Board Temperature were not "
                             "set: cannot write " +
                             dir.QtFile("plain/limits.ini") + ": "))
      << messages[0].toStdString();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->findChild<QLineEdit*>(QLatin1String(names::limits::kRedHigh))->text(), "27");
  EXPECT_EQ(window.Limits().Table().Of(198), nullptr);
  EXPECT_EQ(Background(Field(198)), kOtherField);
  EXPECT_EQ(ReadFile(dir.File("plain")), "a file where the folder should be");
  dialog->reject();
}

// limits.ini beside conf.ini is read at start; a bad line is said on the
// status line and in full on the "Limits" tab. Without it, there is no
// "Limits" tab.
TEST(WindowLimitsStart, TheUsersLimitsFileIsReadAtStartAndBadLinesAreSaid) {
  {
    Session s{QLocale::c()};
    MainWindow plain{s};
    auto* tabs = plain.findChild<QTabWidget*>(QLatin1String(names::kSSTab1));
    EXPECT_FALSE(tabs->isTabVisible(LimitsTab(tabs)));
    EXPECT_TRUE(plain.findChild<QLineEdit*>(QLatin1String(names::kText4))->text().isEmpty());
  }
  const QString path = QString::fromStdString(UserLimitsPath());
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("198=,,26.5,27\n999=1,2,3,4\n");
  file.close();
  Session s{QLocale::c()};
  MainWindow window{s};
  file.remove();  // the other tests' home has none
  QStringList messages;
  window.showMessage = [&](const QString& title, const QString& text) {
    messages << title + u'|' + text;
  };
  QApplication::processEvents();  // once the window is up
  EXPECT_EQ(messages, QStringList{"limits.ini|" + path +
                                  ":\n\nlimits.ini line 2: 999 is not a channel (left "
                                  "out)\n\nThe other limits are in use."});

  EXPECT_NE(window.Limits().Table().Of(198), nullptr);
  EXPECT_EQ(window.findChild<QLineEdit*>(QLatin1String(names::kText4))->text(),
            "limits.ini line 2: 999 is not a channel (left out)");
  auto* tabs = window.findChild<QTabWidget*>(QLatin1String(names::kSSTab1));
  EXPECT_EQ(tabs->tabText(LimitsTab(tabs)), "Limits");
  EXPECT_TRUE(tabs->isTabVisible(LimitsTab(tabs)));
  const QString source = window.findChild<QLabel*>(QLatin1String(names::kLimitsSource))->text();
  EXPECT_TRUE(source.startsWith("Limits from ~/.config/vorna3/limits.ini. "))
      << source.toStdString();
  EXPECT_TRUE(source.contains("limits.ini line 2: 999 is not a channel")) << source.toStdString();
}

// EPS frames with bus voltage raw values `raws` (raw * 0.0089931 V), one a
// second from 09:41:00, each with its timestamp frame.
std::vector<uint8_t> BusVoltages(const std::vector<int16_t>& raws, unsigned firstSecond) {
  fx::KissWriter w;
  for (size_t i = 0; i < raws.size(); ++i) {
    w.TimestampMs(fx::UtcMs(2024, 5, 17, 9, 41, firstSecond + static_cast<unsigned>(i)));
    w.Frame(0, fx::TelemetryFrame(static_cast<uint8_t>(i), fx::kPayloadEps, fx::kMsgEpsPower,
                                  fx::EpsPower{1, raws[i], 1000}.Fields()));
  }
  return w.Bytes();
}

TEST_F(WindowLimitsTest, ALivePassAddsItsCrossingsToTheLimitsTab) {
  UseLimits("197=,,,8.5\n");
  QStringList notified;
  window.Limits().notify = [&](const QString& text) { notified << text; };
  support::LoopbackServer server;
  window.SetLiveDialogs(
      [&] {
        LiveTarget t;
        t.host = QStringLiteral("127.0.0.1");
        t.port = server.Port();
        return std::optional(t);
      },
      [] { return std::optional<LiveTarget>(); });
  window.OnConnectServer();
  ASSERT_TRUE(server.WaitForClient());

  // 7.19 V, 8.09 V, then 8.99 V (red) twice, then 7.19 V.
  server.Send(BusVoltages({800, 900, 1000, 1000, 800}, 0));
  auto* list = Find<QAbstractItemView>(names::kLimitList);
  ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 2; }));
  const QStringList expected = {
      "2024-05-17 09:41:02  Bus Voltage              8.99 V  red",
      "2024-05-17 09:41:04  Bus Voltage              7.19 V  nominal",
  };
  for (int row = 0; row < 2; ++row)
    EXPECT_EQ(list->model()->index(row, 0).data().toString(), expected[row]);
  auto* tabs = Find<QTabWidget>(names::kSSTab1);
  EXPECT_TRUE(tabs->isTabVisible(LimitsTab(tabs)));
  EXPECT_TRUE(
      Status().startsWith("Bus Voltage back to nominal: 7.19 V at 2024-05-17 09:41:04 "
                          "\u2014 connected to 127.0.0.1:"))
      << Status().toStdString();
  // The window is not active: red is notified, once.
  EXPECT_EQ(notified, QStringList{"Bus Voltage red: 8.99 V at 2024-05-17 09:41:02"});

  // More of the same level adds nothing; the next crossing adds its line.
  server.Send(BusVoltages({800, 1000}, 5));
  ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 3; }));
  EXPECT_EQ(list->model()->index(2, 0).data().toString(),
            "2024-05-17 09:41:06  Bus Voltage              8.99 V  red");
  QApplication::processEvents();
  EXPECT_EQ(list->model()->rowCount(), 3);
  window.OnDisconnect();
}

}  // namespace
}  // namespace vorna3::ui
