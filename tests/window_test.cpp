// The main window under the offscreen platform: start-up state, a load
// through an injected file chooser, channel selection, the chart and the
// Info dialog.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QChart>
#include <cmath>

#include "session/texts.h"
#include "support/capture_builder.h"
#include "ui/channel_chart.h"
#include "ui/channel_panels.h"
#include "ui/info_dialog.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "window_env.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace vorna3::ui {
namespace {

const std::string kPassKss = std::string(VORNA3_SOURCE_DIR) + "/samples/pass.kss";

QColor FieldColour(const QLineEdit* field) {
  return field->palette().color(QPalette::Base);
}

// A click on the option button's indicator, as a user makes it.
void ClickOption(QRadioButton* option) {
  QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

class WindowTest : public testing::Test {
 protected:
  WindowTest() {
    window.SetFileChoosers([this] { return kissChoice; }, [this] { return logChoice; });
  }

  template <class T>
  T* Find(const QString& name) {
    T* w = window.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  int Rows(const char* list) { return Find<QAbstractItemView>(list)->model()->rowCount(); }
  const ChannelStore& Store() { return session.decoder.Store(); }

  void LoadPass() {
    kissChoice = std::vector<std::string>{kPassKss};
    window.OnOpenKissfile();
    ASSERT_GT(Store().Count(197), 3);
  }

  Session session{QLocale::c()};
  MainWindow window{session};
  std::optional<std::vector<std::string>> kissChoice;
  std::optional<std::vector<std::string>> logChoice;
};

TEST_F(WindowTest, StartsWithNamesUnitsEmptyFieldsAndBarsChecked) {
  EXPECT_EQ(window.windowTitle(), "VORNA-3 Telemetry Decoder (TERVO) ");
  for (const ChannelDef& c : kChannelTable) {
    const ChannelWidgets& w = window.Channel(c.number);
    ASSERT_EQ(w.option, Find<QRadioButton>(names::Option1(c.number)));
    EXPECT_EQ(w.value, Find<QLineEdit>(names::Text1(c.number)));
    EXPECT_EQ(w.unit, Find<QLabel>(names::Label2(c.number)));
    EXPECT_EQ(w.option->text().toStdString(), c.name);
    EXPECT_EQ(w.unit->text().toStdString(), c.unit);
    // On the panel the channel table gives it.
    EXPECT_EQ(qobject_cast<QGroupBox*>(w.option->parentWidget())->title().toStdString(),
              PanelCaption(c.panel));
    EXPECT_TRUE(w.value->text().isEmpty());
    EXPECT_TRUE(w.value->isReadOnly());
    EXPECT_FALSE(w.option->isChecked());
    EXPECT_EQ(FieldColour(w.value), kUnselectedField);
  }
  for (const char* name :
       {names::kSSTab1, names::kFrame1, names::kFrame2, names::kFrame3, names::kFrame4,
        names::kMSChart1, names::kCheck1, names::kCommand1, names::kCommand2, names::kText2,
        names::kText3, names::kText4, names::kHScroll1, names::kLabel1, names::kLabel4,
        names::kLabel5, names::kList1, names::kList2, names::kList3})
    EXPECT_NE(window.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
  for (const char* name : {names::kMenuFileOpen, names::kMnuOpenServerlog, names::kMenuFileExit,
                           names::kWriteCSVFile, names::kWriteTLMFile, names::kMnuInfo})
    EXPECT_NE(window.findChild<QAction*>(QLatin1String(name)), nullptr) << name;
  EXPECT_TRUE(Find<QCheckBox>(names::kCheck1)->isChecked());
  EXPECT_TRUE(Find<QPushButton>(names::kCommand1)->isVisibleTo(&window));
  EXPECT_TRUE(Find<QLineEdit>(names::kText4)->text().isEmpty());
  EXPECT_TRUE(Find<QLineEdit>(names::kText2)->text().isEmpty());
  EXPECT_TRUE(window.Chart()->series().isEmpty());
  // Every visible control lies inside the fixed client area.
  const QRect client = window.centralWidget()->rect();
  for (const char* name : {names::kSSTab1, names::kFrame1, names::kCommand1, names::kText4,
                           names::kText2, names::kHScroll1})
    EXPECT_TRUE(client.contains(Find<QWidget>(name)->geometry())) << name;
}

TEST_F(WindowTest, LoadSelectsBusVoltageAndFillsEveryView) {
  LoadPass();
  const int count = Store().Count(197);
  const ChannelWidgets& bus = window.Channel(197);
  EXPECT_TRUE(bus.option->isChecked());
  EXPECT_EQ(FieldColour(bus.value), kSelectedField);
  EXPECT_EQ(FieldColour(window.Channel(196).value), kOtherField);
  EXPECT_EQ(Find<QGroupBox>(names::kFrame1)->title(), "Bus Voltage (V)");
  EXPECT_EQ(Find<QLineEdit>(names::kText2)->text(), QString("#1 / %1").arg(count));
  EXPECT_EQ(Find<QScrollBar>(names::kHScroll1)->maximum(), count);
  EXPECT_TRUE(Find<QScrollBar>(names::kHScroll1)->isEnabled());
  EXPECT_EQ(Find<QLineEdit>(names::kText4)->text().toStdString(), kPassKss);
  EXPECT_EQ(Find<QLabel>(names::kLabel1)->text(), Latin1(Store().Time(197, 1).View()));
  EXPECT_EQ(Find<QLabel>(names::kLabel4)->text().toStdString(),
            std::string(session.decoder.TextMessage()));
  for (const ChannelDef& c : kChannelTable)
    EXPECT_EQ(window.Channel(c.number).value->text(), session.display.ValueText(c.number));
  EXPECT_EQ(bus.value->text(), "8.09");

  EXPECT_EQ(Rows(names::kList2), static_cast<int>(session.decoder.FrameTotal()));
  EXPECT_EQ(Rows(names::kText3), static_cast<int>(session.decoder.HexLineCount()));
  EXPECT_EQ(Rows(names::kList1), static_cast<int>(session.decoder.TypeListSize()));
  EXPECT_EQ(Rows(names::kList3), 1);
  const QModelIndex first = Find<QAbstractItemView>(names::kList2)->model()->index(0, 0);
  EXPECT_EQ(first.data().toString(), QString::fromLatin1(FrameLogLine(session.decoder, 0)));

  ASSERT_EQ(window.Chart()->series().size(), 1);
  EXPECT_EQ(window.Chart()->series()[0]->type(), QAbstractSeries::SeriesTypeBar);

  // A second load shows the same again: the histories were emptied first.
  window.OnOpenKissfile();
  EXPECT_EQ(Store().Count(197), count);
  EXPECT_EQ(Rows(names::kList2), static_cast<int>(session.decoder.FrameTotal()));
}

TEST_F(WindowTest, UnreadableFileIsReportedAndPointerRestored) {
  kissChoice = std::vector<std::string>{"/nonexistent/vorna3/missing.kss"};
  window.OnOpenKissfile();
  EXPECT_TRUE(Find<QLineEdit>(names::kText4)
                  ->text()
                  .startsWith("could not be read: /nonexistent/vorna3/missing.kss ("));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowTest, CancelledServerlogLoadsNothing) {
  LoadPass();
  const size_t frames = session.decoder.FrameTotal();
  const int count = Store().Count(197);
  logChoice = std::nullopt;
  window.OnOpenServerlog();
  EXPECT_EQ(session.decoder.FrameTotal(), frames);
  EXPECT_EQ(Store().Count(197), count);
  EXPECT_EQ(Rows(names::kList2), static_cast<int>(frames));
}

TEST_F(WindowTest, SelectionHighlightsCaptionsAndPullsTheSampleDown) {
  LoadPass();
  // A channel with fewer samples than "Bus Voltage".
  int fewer = 0;
  for (const ChannelDef& c : kChannelTable)
    if (Store().Count(c.number) > 0 && Store().Count(c.number) < Store().Count(197))
      fewer = c.number;
  ASSERT_NE(fewer, 0);
  auto* scroll = Find<QScrollBar>(names::kHScroll1);
  scroll->setValue(scroll->maximum());

  ClickOption(window.Channel(fewer).option);
  const int count = Store().Count(fewer);
  EXPECT_EQ(session.SelectedChannel(), fewer);
  EXPECT_EQ(scroll->maximum(), count);
  EXPECT_EQ(scroll->value(), count);
  EXPECT_EQ(Find<QLineEdit>(names::kText2)->text(), QString("#%1 / %1").arg(count));
  EXPECT_EQ(Find<QLabel>(names::kLabel1)->text(), Latin1(Store().Time(fewer, count).View()));
  for (const ChannelDef& c : kChannelTable) {
    const ChannelWidgets& w = window.Channel(c.number);
    EXPECT_EQ(w.option->isChecked(), c.number == fewer) << c.number;
    EXPECT_EQ(FieldColour(w.value), c.number == fewer ? kSelectedField : kOtherField);
  }

  struct Caption {
    int channel;
    const char* text;
  };
  for (const Caption& c :
       {Caption{887, "Uptime"}, Caption{255, "S1 Current (mA)"}, Caption{197, "Bus Voltage (V)"}}) {
    ClickOption(window.Channel(c.channel).option);
    EXPECT_EQ(Find<QGroupBox>(names::kFrame1)->title(), c.text);
  }
}

TEST_F(WindowTest, ChannelWithoutSamplesDisablesTheScrollBar) {
  window.OnChannelSelected(887);
  EXPECT_FALSE(Find<QScrollBar>(names::kHScroll1)->isEnabled());
  EXPECT_EQ(Find<QLineEdit>(names::kText2)->text(), "#0 / 0");
  EXPECT_EQ(window.Channel(887).value->text(), "0d 00:00:00");
  EXPECT_EQ(window.Channel(197).value->text(), "0.00");
  EXPECT_EQ(window.Channel(254).value->text(), "OFF");
  EXPECT_TRUE(window.Chart()->series().isEmpty());
}

TEST_F(WindowTest, CheckBoxSwitchesBarsAndLineAndScrollingLeavesTheChart) {
  LoadPass();
  auto* check = Find<QCheckBox>(names::kCheck1);
  QTest::mouseClick(check, Qt::LeftButton);
  ASSERT_EQ(window.Chart()->series().size(), 1);
  QAbstractSeries* line = window.Chart()->series()[0];
  EXPECT_EQ(line->type(), QAbstractSeries::SeriesTypeLine);

  Find<QScrollBar>(names::kHScroll1)->setValue(3);
  EXPECT_EQ(window.Chart()->series().value(0), line);
  EXPECT_EQ(Find<QLineEdit>(names::kText2)->text(), QString("#3 / %1").arg(Store().Count(197)));
  EXPECT_EQ(window.Channel(197).value->text(), session.display.ValueText(197));
  EXPECT_EQ(Find<QLabel>(names::kLabel1)->text(), Latin1(Store().Time(197, 3).View()));

  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_EQ(window.Chart()->series().value(0)->type(), QAbstractSeries::SeriesTypeBar);
}

// The counter of a full history, "#1000 / 1000", is drawn whole: as a field
// wide enough for any text draws its right-hand part. (The field was a few
// pixels short, and a line edit scrolls a text that does not fit to keep its
// end in view, which cut off the "#".)
TEST_F(WindowTest, CounterShowsAFullHistoryWhole) {
  QTemporaryDir dir;
  fixture::KissWriter capture;
  for (int k = 0; k < kMaxSamples; ++k) {
    capture.TimestampMs(fixture::UtcMs(2024, 5, 17, 9, 0, 0) + 1000ull * k);
    capture.Frame(0, fixture::TelemetryFrame(static_cast<uint8_t>(k), 46, 240,
                                             fixture::EpsPower{1, 900, 3}.Fields()));
  }
  const QString path = dir.filePath(QStringLiteral("full.kss"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(capture.Bytes().data()),
             static_cast<qint64>(capture.Bytes().size()));
  file.close();
  kissChoice = std::vector<std::string>{path.toStdString()};
  window.OnOpenKissfile();
  ASSERT_EQ(Store().Count(197), kMaxSamples);
  auto* scroll = Find<QScrollBar>(names::kHScroll1);
  scroll->setValue(scroll->maximum());

  auto* counter = Find<QLineEdit>(names::kText2);
  ASSERT_EQ(counter->text(), "#1000 / 1000");
  // The same field three times as wide, beside it.
  QLineEdit wide(counter->parentWidget());
  wide.setFont(counter->font());
  wide.setPalette(counter->palette());
  wide.setFrame(false);
  wide.setReadOnly(true);
  wide.setAlignment(counter->alignment());
  wide.resize(3 * counter->width(), counter->height());
  wide.setText(counter->text());
  const QImage right = wide.grab().toImage().copy(
      QRect(QPoint(wide.width() - counter->width(), 0), counter->size()));
  EXPECT_EQ(counter->grab().toImage(), right);
}

TEST(LabelSpacing, RoundsHalvesToEven) {
  const std::pair<int, int> cases[] = {{0, 0},   {40, 0},  {41, 1},  {60, 2},
                                       {100, 2}, {140, 4}, {180, 4}, {1000, 25}};
  for (const auto& [rows, spacing] : cases) EXPECT_EQ(LabelSpacing(rows), spacing) << rows;
}

TEST(ChannelChart, LabelsEveryNthRowWithTheTimeOfDay) {
  for (const int rows : {41, 60, 100, 140}) {
    TimeTable times;
    ChannelStore store(times);
    // Four samples per second: the same time text repeats.
    for (int i = 0; i < rows; ++i) {
      const std::string time = QString("2024-05-17 09:%1:%2")
                                   .arg(i / 240, 2, 10, QChar('0'))
                                   .arg(i / 4 % 60, 2, 10, QChar('0'))
                                   .toStdString();
      store.AppendSample(197, i * 0.5, times.Intern(time));
    }
    QChart chart;
    DrawChannelChart(&chart, store, 197, true);
    const int step = LabelSpacing(rows);
    const std::vector<CategoryLabel> labels = ChartCategoryLabels(&chart);
    ASSERT_EQ(static_cast<int>(labels.size()), (rows + step - 1) / step) << rows;
    for (size_t j = 0; j < labels.size(); ++j) {
      const int row = static_cast<int>(j) * step;
      EXPECT_EQ(labels[j].row, row);
      EXPECT_EQ(labels[j].text, TimeOfDay(store.Time(197, row + 1).View()));
    }
  }
}

TEST_F(WindowTest, CensusListsChannelsWithSamples) {
  LoadPass();
  const int before = Rows(names::kList1);
  Find<QPushButton>(names::kCommand2)->click();
  QStringList expected;
  for (const ChannelDef& c : kChannelTable)
    if (Store().Count(c.number) > 0)
      expected << QString("%1 | %2 | %3")
                      .arg(c.number)
                      .arg(QString::fromLatin1(c.name.data(), c.name.size()))
                      .arg(Store().Count(c.number));
  QAbstractItemModel* model = Find<QAbstractItemView>(names::kList1)->model();
  QStringList added;
  for (int r = before; r < model->rowCount(); ++r) added << model->index(r, 0).data().toString();
  EXPECT_EQ(added, expected);
}

TEST_F(WindowTest, InfoDialogShowsItsTextsWithoutBlocking) {
  Find<QAction>("MnuInfo")->trigger();
  auto* info = window.findChild<InfoDialog*>();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isVisible());
  EXPECT_FALSE(info->isModal());
  EXPECT_EQ(info->windowTitle(), "Info");
  const auto text = [info](const char* name) {
    const QLabel* l = info->findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QString("<missing>");
  };
  EXPECT_EQ(text(names::info::kLabel1), "VORNA-3 Telemetry Decoder");
  EXPECT_EQ(text(names::info::kLabel2), "Version 0.6    (19 Jan 2018)");
  EXPECT_EQ(text(names::info::kLabel8), "TERVO");
  EXPECT_EQ(text(names::info::kLabel6), "Homepage:");
  EXPECT_EQ(text(names::info::kLabel7), "e-mail:");
  for (const char* name :
       {names::info::kLabel3, names::info::kLabel10, names::info::kLabel4, names::info::kLabel5})
    EXPECT_FALSE(text(name).isEmpty()) << name;
  const QString disclaimer = text(names::info::kLabel11);
  EXPECT_EQ(disclaimer, disclaimer.toUpper());
  EXPECT_TRUE(disclaimer.contains("AS IS"));
  EXPECT_TRUE(disclaimer.contains("MERCHANTABILITY"));
  info->close();
}

}  // namespace
}  // namespace vorna3::ui

int main(int argc, char** argv) {
  // The test list is also read by ctest without a display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vorna3::ui::UseTemporaryHome();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
