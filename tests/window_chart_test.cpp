// The history chart as a tool, under the offscreen platform: the marker on
// the shown sample, a click that selects a sample, hover texts, zoom, pan and
// reset of the sample axis, and the context menu's files and clipboard text.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QChart>

#include "session/texts.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "ui/channel_chart.h"
#include "ui/history_chart.h"
#include "ui/main_window.h"
#include "ui/object_names.h"

namespace vorna3::ui {
namespace {

// Path to the sample file that the window fixture loads, joined at compile time from the source
// directory macro, so it does not depend on the working directory.
const QString kPassKss = QStringLiteral(VORNA3_SOURCE_DIR "/samples/pass.kss");

// Builds a mouse event with both local and global positions and delivers it with sendEvent, so the
// widget has handled it before this returns; `button` is the button that changed and `held` the
// buttons down after the event.
void Mouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
           Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
// Moves go to the viewport, which is where the chart view takes its mouse input; with a held
// button, the chart sees a drag.
void MoveTo(HistoryChart* c, const QPoint& pos, Qt::MouseButtons held = Qt::NoButton) {
  Mouse(c->viewport(), QEvent::MouseMove, pos, Qt::NoButton, held);
}
// A press and a release at one point with no move between, so the chart sees a click rather than a
// drag.
void Click(HistoryChart* c, const QPoint& pos) {
  Mouse(c->viewport(), QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
  Mouse(c->viewport(), QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}
// 120 units of angle delta make one standard wheel notch, so 3 notches send a vertical delta of
// 360; the pixel delta stays empty.
void Wheel(HistoryChart* c, const QPoint& pos, int notches) {
  QWheelEvent e(QPointF(pos), QPointF(c->viewport()->mapToGlobal(pos)), QPoint(),
                QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(c->viewport(), &e);
}

// The middle of row `row` (from 0) at the plot's half height, worked out
// from the plot area and the rows in view alone.
QPoint RowPoint(HistoryChart* c, int row) {
  // The plot area is in chart coordinates, so the point is mapped from chart to scene and then to
  // view coordinates.
  const QRectF area = c->chart()->plotArea();
  // Each row in view gets an equal slice of the width. With first row 0, 1000 rows and a 600 px
  // wide plot, row 600 sits at left + 600.5 * 0.6 = left + 360.3; the max guards against zero
  // rows.
  const double x =
      area.left() + (row - c->FirstRow() + 0.5) * area.width() / std::max(1, c->RowsInView());
  // mapFromScene gives viewport coordinates, which are the coordinates the mouse helpers send.
  return c->mapFromScene(c->chart()->mapToScene(QPointF(x, area.center().y())));
}

// The labels of the sample axis are the rows in view that are multiples of
// the spacing for that many rows, each with its time of day.
void ExpectLabelRule(HistoryChart* c, const ChannelStore& store, int channel) {
  const int first = c->FirstRow(), rows = c->RowsInView();
  // The spacing is held to at least 1 so the loop below always advances.
  const int step = std::max(1, LabelSpacing(rows));
  std::vector<std::pair<double, QString>> expected, shown;
  // Counting from row 0 rather than from the first shown row puts labels on multiples of the step:
  // with step 25 and first row 110, the labels fall at 125, 150 and so on.
  for (int row = 0; row < first + rows; row += step)
    if (row >= first) expected.emplace_back(row, TimeOfDay(store.Time(channel, row + 1).View()));
  for (const CategoryLabel& l : ChartCategoryLabels(c->chart())) shown.emplace_back(l.row, l.text);
  // The vectors are compared in order, so positions, texts and their sequence must all match.
  EXPECT_EQ(shown, expected) << "first row " << first << ", " << rows << " rows";
}

class ChartWindowTest : public testing::Test {
 protected:
  ChartWindowTest() {
    // The first chooser answers the file dialog with the sample file; the second answers with
    // nothing.
    window.SetFileChoosers([] { return std::vector<std::string>{kPassKss.toStdString()}; },
                           [] { return std::nullopt; });
    window.show();
    // The window is shown and exposed before loading so the chart has real geometry when its plot
    // area is read.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.OnOpenKissfile();
    Settle();
    // Controls are found by object name; a null pointer here would make every later use fail.
    chart = window.findChild<HistoryChart*>(QLatin1String(names::kMSChart1));
    scroll = window.findChild<QScrollBar*>(QLatin1String(names::kHScroll1));
  }
  // Lets the chart lay out its plot.
  static void Settle() {
    // Several passes, so events posted while earlier ones are handled get handled too.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  const ChannelStore& Store() { return session.decoder.Store(); }
  QString Text(const char* name) {
    return window.findChild<QLineEdit*>(QLatin1String(name))->text();
  }

  // Members initialise in declaration order, so the session exists before the window that takes
  // it; the C locale keeps number texts the same on every machine.
  Session session{QLocale::c()};
  MainWindow window{session};
  HistoryChart* chart = nullptr;
  QScrollBar* scroll = nullptr;
};

TEST_F(ChartWindowTest, MarkerFollowsTheScrollBarAndTheSeriesStay) {
  // The number of samples on channel 197, which is also the last scroll value, since samples count
  // from 1.
  const int count = Store().Count(197);
  ASSERT_EQ(chart->Marker(), 1);
  for (const bool bars : {true, false}) {
    auto* check = window.findChild<QCheckBox*>(QLatin1String(names::kCheck1));
    // It clicks only when the state differs, so each pass sets the style instead of toggling it.
    if (check->isChecked() != bars) QTest::mouseClick(check, Qt::LeftButton);
    Settle();
    // Kept to show that moving the sample does not rebuild the series: the same pointer must come
    // back each time.
    QAbstractSeries* series = chart->chart()->series().value(0);
    ASSERT_NE(series, nullptr);
    const std::vector<CategoryLabel> labels = ChartCategoryLabels(chart->chart());
    // Covers the first sample (1), the last sample (count) and two in between.
    for (const int k : {2, 40, count, 1}) {
      scroll->setValue(k);
      EXPECT_EQ(chart->Marker(), k);
      const QRectF marker = chart->MarkerRect();
      ASSERT_FALSE(marker.isEmpty()) << k;
      // Sample k is drawn at row k - 1; the marker must be within one pixel of that row's middle.
      EXPECT_NEAR(marker.center().x(), RowPoint(chart, k - 1).x(), 1.0)
          << "bars " << bars << ", k " << k;
      EXPECT_EQ(chart->chart()->series().value(0), series);
      EXPECT_EQ(ChartCategoryLabels(chart->chart()).size(), labels.size());
    }
  }
  // A sample outside the rows in view has no marker; "B" keeps the rows.
  Wheel(chart, RowPoint(chart, count - 1), 3);
  const int first = chart->FirstRow();
  ASSERT_GT(first, 0);
  EXPECT_TRUE(chart->MarkerRect().isEmpty());
  // Changing the style must keep the zoomed rows.
  QTest::mouseClick(window.findChild<QCheckBox*>(QLatin1String(names::kCheck1)), Qt::LeftButton);
  EXPECT_EQ(chart->FirstRow(), first);
}

TEST_F(ChartWindowTest, ClickOnABarOrPointSelectsThatSample) {
  const int count = Store().Count(197);
  for (const bool bars : {true, false}) {
    auto* check = window.findChild<QCheckBox*>(QLatin1String(names::kCheck1));
    if (check->isChecked() != bars) QTest::mouseClick(check, Qt::LeftButton);
    Settle();
    // Each style clicks a different sample, so the second check cannot pass on state left over
    // from the first.
    const int k = bars ? 37 : 12;
    Click(chart, RowPoint(chart, k - 1));
    EXPECT_EQ(scroll->value(), k);
    // The counter reads "#k / count".
    EXPECT_EQ(Text(names::kText2), QString("#%1 / %2").arg(k).arg(count));
    EXPECT_EQ(window.Channel(197).value->text(), session.display.ValueText(197));
    EXPECT_EQ(session.display.SampleIndex(), k);
    // The time label shows the stored time of sample k, converted from Latin-1.
    EXPECT_EQ(window.findChild<QLabel*>(QLatin1String(names::kLabel1))->text(),
              Latin1(Store().Time(197, k).View()));
    EXPECT_EQ(chart->Marker(), k);
  }
}

TEST_F(ChartWindowTest, HoverShowsNumberTimeAndValueAsTheFieldWritesIt) {
  struct Case {
    int channel;
    int k;
  };
  // Two decimals with a unit, an uptime without one, a state word, a date.
  for (const Case c : {Case{197, 5}, Case{887, 9}, Case{254, 3}, Case{892, 60}}) {
    window.OnChannelSelected(c.channel);
    Settle();
    ASSERT_GE(Store().Count(c.channel), c.k);
    scroll->setValue(c.k);
    // The expected value is read from the window's field at sample k, so the hover text must
    // format values exactly as that field does.
    QString value = window.Channel(c.channel).value->text();
    const ChannelDef* def = FindChannel(c.channel);
    // The unit follows after one space, only when the channel has one.
    if (!def->unit.empty()) value += ' ' + Latin1(def->unit);
    scroll->setValue(1);  // the hover text does not depend on the shown sample

    MoveTo(chart, RowPoint(chart, c.k - 1));
    // The expected text is "#k", three spaces, the stored time, a line break and the value.
    EXPECT_EQ(chart->HoverText(), QString("#%1   %2\n%3")
                                      .arg(c.k)
                                      .arg(Latin1(Store().Time(c.channel, c.k).View()))
                                      .arg(value));
  }
  // Off the plot, and after the pointer left, no hover text; the view keeps
  // its tooltip.
  MoveTo(chart, QPoint(2, 2));
  // Point (2, 2) is in the view's corner, outside the plot area.
  EXPECT_TRUE(chart->HoverText().isEmpty());
  MoveTo(chart, RowPoint(chart, 0));
  EXPECT_FALSE(chart->HoverText().isEmpty());
  // A Leave event sent straight to the viewport, as when the pointer leaves it.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(chart->viewport(), &leave);
  EXPECT_TRUE(chart->HoverText().isEmpty());
  // The hover text is the chart's own; the widget's tooltip keeps its fixed text.
  EXPECT_EQ(chart->toolTip(), "graphical value");
}

TEST_F(ChartWindowTest, SnapshotLeavesOutTheHoverText) {
  support::TempDir dir;
  QFile ini(dir.QtFile(QStringLiteral("conf.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // IMAGE_PATH, with a trailing slash, points at the temporary directory, so the snapshot is
  // written there.
  ini.write("IMAGE_PATH=" + dir.QtPath().toUtf8() + "/\n");
  ini.close();
  // The settings are read from the directory that holds the conf.ini just written.
  window.ApplySettings(dir.Path());
  // A no-op message hook, so no message box can block the test.
  window.showMessage = [](const QString&, const QString&) {};
  // A stand-in converter that leaves the BMP as it is.
  QDir().mkpath(dir.QtFile(QStringLiteral("bin")));
  // Found through PATH, which is changed below; it exits 0 without touching the BMP.
  QFile converter(dir.QtFile(QStringLiteral("bin/nconvert")));
  ASSERT_TRUE(converter.open(QIODevice::WriteOnly));
  converter.write("#!/bin/sh\nexit 0\n");
  converter.close();
  // Owner execute permission lets the shell line at the top run it.
  converter.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // PATH is saved and put back right after the snapshot, so nothing later finds this directory.
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", dir.QtFile(QStringLiteral("bin")).toUtf8() + ':' + oldPath);

  const QPoint at = RowPoint(chart, 20);
  MoveTo(chart, at);
  // The hover text must be showing first; otherwise its absence from the picture would prove
  // nothing.
  ASSERT_FALSE(chart->HoverText().isEmpty());
  window.OnSnapshot();
  qputenv("PATH", oldPath);
  // A null image means the file is missing or is not a readable BMP.
  QImage picture(dir.QtFile(QStringLiteral("pass.bmp")), "BMP");
  ASSERT_FALSE(picture.isNull());
  // Taking the snapshot also clears the hover text on screen.
  EXPECT_TRUE(chart->HoverText().isEmpty());
  // The chart as the window shows it without hover text ("B", which lies
  // over the chart, hidden as in the picture).
  auto* b = window.findChild<QCheckBox*>(QLatin1String(names::kCheck1));
  b->hide();
  // The chart's rectangle in central-widget coordinates; the same rectangle is cut from both
  // images.
  const QRect plot(chart->mapTo(window.centralWidget(), QPoint()), chart->size());
  const QImage shown =
      window.centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(plot);
  b->show();
  // QImage equality compares every pixel.
  EXPECT_TRUE(picture.convertToFormat(QImage::Format_RGB32).copy(plot) == shown);
}

TEST_F(ChartWindowTest, ContextMenuSavesPngSvgAndCsvAndSaysWhere) {
  QStringList menu;
  // Separators are skipped, so only the texts and their order are checked.
  for (const QAction* a : chart->actions())
    if (!a->isSeparator()) menu << a->text();
  EXPECT_EQ(menu, QStringList({"Save Chart as PNG\u2026", "Save Chart as SVG\u2026", "Copy Values",
                               "Export History as CSV\u2026", "Show Whole History"}));

  support::TempDir dir;
  QString answer;
  // This replaces the save dialog: the third argument is the suggested file name, and the returned
  // path is where the file goes, with an empty path meaning cancel.
  chart->SetSavePathChooser([&](const QString&, const QString&, const QString& name) {
    EXPECT_TRUE(name.startsWith("Bus Voltage.")) << name.toStdString();
    return answer;
  });
  struct Case {
    QAction* action;
    const char* file;
    const char* done;
    const char* failed;
  };
  // Each case pairs an action with a file name and its status wording on success and on failure;
  // the CSV export words both differently.
  for (const Case& c : {Case{chart->SavePngAction(), "chart.png", " saved", " could not be saved"},
                        Case{chart->SaveSvgAction(), "chart.svg", " saved", " could not be saved"},
                        Case{chart->ExportCsvAction(), "history.csv", " has been written",
                             " could not be written"}}) {
    answer = dir.QtFile(QLatin1String(c.file));
    // A hover text is shown before each save, so the files must come out without it.
    MoveTo(chart, RowPoint(chart, 3));  // a hover text does not go into files
    c.action->trigger();
    // On success the status line is the path followed by the success wording.
    EXPECT_EQ(Text(names::kText4), answer + c.done);
    QFile file(answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file;
    const QByteArray bytes = file.readAll();
    ASSERT_FALSE(bytes.isEmpty()) << c.file;
    if (answer.endsWith(".png")) {
      const QImage png = QImage::fromData(bytes, "PNG");
      EXPECT_EQ(png.size(), chart->size());
      // The PNG must match, pixel for pixel, a grab of the widget taken after the save.
      EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32),
                chart->grab().toImage().convertToFormat(QImage::Format_RGB32));
    } else if (answer.endsWith(".svg")) {
      EXPECT_TRUE(bytes.startsWith("<?xml"));
      // The SVG title is the channel name with its unit in parentheses.
      EXPECT_TRUE(bytes.contains("<title>Bus Voltage (V)</title>"));
      EXPECT_TRUE(bytes.trimmed().endsWith("</svg>"));
    } else {
      // The CSV file has a semicolon-separated header, CRLF line ends and one line per sample from
      // 1 to count, each built by AppendHistoryLine, so export and expectation share one line
      // format.
      QByteArray expected = "k;time;Bus Voltage (V)\r\n";
      for (int k = 1; k <= Store().Count(197); ++k) {
        std::string line;
        AppendHistoryLine(line, Store(), 197, k);
        expected += QByteArray::fromStdString(line) + "\r\n";
      }
      EXPECT_EQ(bytes, expected);
    }
    // A folder that does not exist: said, and nothing written.
    answer = dir.QtFile(QStringLiteral("missing/")) + QLatin1String(c.file);
    c.action->trigger();
    // The check uses startsWith because the status may carry more text after the failure wording.
    EXPECT_TRUE(Text(names::kText4).startsWith(answer + c.failed))
        << Text(names::kText4).toStdString();
    // A cancelled dialog leaves the status line alone.
    answer.clear();
    c.action->trigger();
    EXPECT_TRUE(Text(names::kText4).contains(c.failed));
  }
}

TEST_F(ChartWindowTest, CopiedValuesEqualTheHistoryOutput) {
  for (const int channel : {197, 892, 959}) {
    window.OnChannelSelected(channel);
    chart->CopyValuesAction()->trigger();
    // Runs the decoder program on the same channel and file, with a 30 s limit.
    const support::ProgramRun decode = support::RunProgram(
        VORNA3_DECODE_EXE,
        QStringList{QStringLiteral("--history"), QString::number(channel), kPassKss},
        support::RunOptions().TimeoutMs(30000));
    ASSERT_FALSE(decode.timedOut);
    const QString printed =
        QString::fromLatin1(decode.out.data(), static_cast<qsizetype>(decode.out.size()));
    // One line break per sample, so the program printed exactly count lines.
    ASSERT_EQ(printed.count('\n'), Store().Count(channel));
    EXPECT_EQ(QApplication::clipboard()->text(), printed) << channel;
    EXPECT_EQ(Text(names::kText4), QString("%1 values of %2 copied")
                                       .arg(Store().Count(channel))
                                       .arg(Latin1(FindChannel(channel)->name)));
  }
}

// A full history of 1000 samples, four per second, in a chart of the
// window's size.
class ChartZoomTest : public testing::Test {
 protected:
  ChartZoomTest() {
    for (int i = 0; i < kMaxSamples; ++i) {
      // Minute i / 240 and second i / 4 % 60: sample 601 gives minute 2, second 30, and four
      // samples share each second.
      const std::string time = QString("2024-05-17 09:%1:%2")
                                   .arg(i / 240, 2, 10, QChar('0'))
                                   .arg(i / 4 % 60, 2, 10, QChar('0'))
                                   .toStdString();
      // The values cycle through seven steps of 0.01 upward from 8.
      store.AppendSample(197, 8 + (i % 7) * 0.01, times.Intern(time));
    }
    chart.resize(673, 249);
    chart.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&chart));
    // This three-argument draw shows every row; the zoom test relies on that.
    chart.Draw(store, 197, true);
    QApplication::processEvents();
  }

  // The store takes the time table, so times is declared, and so built, first.
  TimeTable times;
  ChannelStore store{times};
  HistoryChart chart{QLocale::c()};
};

TEST_F(ChartZoomTest, WheelZoomsAroundThePointerDragPansAndResetShowsAll) {
  QAbstractSeries* series = chart.chart()->series().value(0);
  // Counts sample clicks, to show that a drag selects nothing.
  QSignalSpy clicks(&chart, &HistoryChart::SampleClicked);
  ExpectLabelRule(&chart, store, 197);
  // With all 1000 rows in view, 40 labels means a spacing of 25: a step of 24 gives 42 labels and
  // a step of 26 gives 39.
  EXPECT_EQ(ChartCategoryLabels(chart.chart()).size(), 40u);

  // Three ways to show every row: Escape, a double-click and the menu action. The unary + turns
  // each lambda into a function pointer so the list has one type.
  const auto reset = {
      +[](HistoryChart* c) { QTest::keyClick(c, Qt::Key_Escape); },
      +[](HistoryChart* c) {
        const QPoint p = RowPoint(c, c->FirstRow() + 1);
        // Press, release, double-click, release is the order in which a real double click arrives.
        Click(c, p);
        Mouse(c->viewport(), QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        Mouse(c->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
      },
      +[](HistoryChart* c) {
        c->findChild<QAction*>(QLatin1String(names::kShowWholeHistory))->trigger();
      }};
  for (const auto& showAll : reset) {
    // One notch forward: three quarters of the rows, the row under the
    // pointer still under it.
    const QPoint at = RowPoint(&chart, 600);
    // Row 600 holds sample 601.
    ASSERT_EQ(chart.SampleAt(at), 601);
    Wheel(&chart, at, 1);
    // 1000 rows times three quarters gives 750.
    EXPECT_EQ(chart.RowsInView(), 750);
    // Rounding may shift the sample under the pointer by one.
    EXPECT_NEAR(chart.SampleAt(at), 601, 1);
    ExpectLabelRule(&chart, store, 197);

    // Down to a few rows: a label on every row.
    Wheel(&chart, at, 11);
    EXPECT_LE(chart.RowsInView(), 40);
    EXPECT_NEAR(chart.SampleAt(at), 601, 1);
    ExpectLabelRule(&chart, store, 197);

    // A drag to the left shows later rows; it selects nothing.
    const int first = chart.FirstRow(), rows = chart.RowsInView();
    const double perRow = chart.chart()->plotArea().width() / rows;
    // A drag left by five rows' width; truncating to whole pixels can make it a little short of
    // five rows.
    const QPoint to = at - QPoint(static_cast<int>(5 * perRow), 0);
    Mouse(chart.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    MoveTo(&chart, to, Qt::LeftButton);
    Mouse(chart.viewport(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    // Dragging left by five rows moves the first row up by exactly five.
    EXPECT_EQ(chart.FirstRow(), first + 5);
    EXPECT_EQ(chart.RowsInView(), rows);
    EXPECT_EQ(clicks.count(), 0);
    ExpectLabelRule(&chart, store, 197);

    showAll(&chart);
    EXPECT_EQ(chart.FirstRow(), 0);
    EXPECT_EQ(chart.RowsInView(), kMaxSamples);
    ExpectLabelRule(&chart, store, 197);
    // Resetting keeps the same series object.
    EXPECT_EQ(chart.chart()->series().value(0), series);
    // The double-click reset clicked a sample, so the spy is cleared before the next round's drag
    // check.
    clicks.clear();
  }
  // Zoomed, "B" draws the same rows in the other style.
  Wheel(&chart, RowPoint(&chart, 100), 4);
  const int first = chart.FirstRow(), rows = chart.RowsInView();
  // This four-argument draw keeps the first row and the rows in view, unlike the three-argument
  // draw below.
  chart.Draw(store, 197, false, true);
  EXPECT_EQ(chart.FirstRow(), first);
  EXPECT_EQ(chart.RowsInView(), rows);
  ExpectLabelRule(&chart, store, 197);
  // Any other draw (a selection, a load) shows every row.
  chart.Draw(store, 197, true);
  EXPECT_EQ(chart.RowsInView(), kMaxSamples);
  ExpectLabelRule(&chart, store, 197);
}

}  // namespace
}  // namespace vorna3::ui
