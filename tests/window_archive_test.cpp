// The window's archive under the offscreen platform: an archive made in the
// test by importing generated captures through the Archive menu's import,
// the archive window's pass list and trend chart, a pass opened from the
// list or the chart, the ranges, and the chart's exports.
#include <QPainter>

#include "ui/limit_colours.h"
#include "window_archive_env.h"

namespace vorna3::ui {
namespace {

TEST_F(WindowArchiveTest, PassListShowsEveryImportedPassAndSortsByAnyColumn) {
  const std::vector<QString> said = Import({second, first});
  ASSERT_EQ(said.size(), 2u);
  // Every frame of a capture is archived; the telemetry frames are those a
  // load records.
  const size_t firstFrames = fx::BuildPass(kFirstPass).size();
  const size_t secondFrames = fx::BuildPass(kSecondPass).size();
  const size_t firstTelemetry = Loaded(first)->decoder.FrameTotal();
  const size_t secondTelemetry = Loaded(second)->decoder.FrameTotal();
  EXPECT_EQ(said[1], QStringLiteral("first.kss: %1 frames, %2 telemetry frames, %1 new, 0 already "
                                    "archived")
                         .arg(firstFrames)
                         .arg(firstTelemetry));
  EXPECT_EQ(window.findChild<QLineEdit*>(QLatin1String(names::kText4))->text(), said[1]);

  ArchiveWindow* w = ShowArchive(2);
  const QAbstractItemModel* m = w->Passes();
  const auto cell = [&](int row, int column) { return m->data(m->index(row, column)).toString(); };
  // The newest pass first, as the list opens.
  struct Row {
    fx::PassOptions options;
    size_t frames, telemetry;
    QString source;
  };
  const Row newestFirst[] = {{kSecondPass, secondFrames, secondTelemetry, "second.kss"},
                             {kFirstPass, firstFrames, firstTelemetry, "first.kss"}};
  for (int row = 0; row < 2; ++row) {
    const Row& r = newestFirst[row];
    const std::vector<fx::PassEvent> pass = fx::BuildPass(r.options);
    const auto startMs = static_cast<UtcMillis>(pass.front().receivedMs);
    const auto endMs = static_cast<UtcMillis>(pass.back().receivedMs);
    EXPECT_EQ(cell(row, PassListModel::Start), PassTimeText(startMs));
    EXPECT_EQ(cell(row, PassListModel::End), PassTimeText(endMs));
    EXPECT_EQ(cell(row, PassListModel::Duration), DurationText(endMs - startMs));
    EXPECT_EQ(cell(row, PassListModel::Frames), QString::number(r.frames));
    EXPECT_EQ(cell(row, PassListModel::TelemetryFrames), QString::number(r.telemetry));
    EXPECT_EQ(cell(row, PassListModel::Sources), r.source);
  }
  const QString summary = w->Status()->text();
  EXPECT_TRUE(summary.startsWith(QStringLiteral("mission.sqlite: "))) << summary.toStdString();
  EXPECT_TRUE(summary.endsWith(QStringLiteral(", 2 passes, %1 frames (%2 telemetry)")
                                   .arg(firstFrames + secondFrames)
                                   .arg(firstTelemetry + secondTelemetry)))
      << summary.toStdString();

  // A click on a header sorts by that column; the pass chosen stays chosen.
  auto* view = w->findChild<QTableView*>(QLatin1String(names::archive::kPasses));
  view->selectRow(0);
  struct Sort {
    int column;
    Qt::SortOrder order;
    const char* top;
  };
  const char* fewerFrames = firstFrames < secondFrames ? "first.kss" : "second.kss";
  const char* moreFrames = firstFrames < secondFrames ? "second.kss" : "first.kss";
  for (const Sort& s : {Sort{PassListModel::Frames, Qt::AscendingOrder, fewerFrames},
                        Sort{PassListModel::Frames, Qt::DescendingOrder, moreFrames},
                        Sort{PassListModel::Start, Qt::AscendingOrder, "first.kss"},
                        Sort{PassListModel::Duration, Qt::AscendingOrder, "second.kss"}}) {
    SCOPED_TRACE(s.column);
    view->horizontalHeader()->setSortIndicator(s.column, s.order);
    EXPECT_EQ(cell(0, PassListModel::Sources), QLatin1String(s.top));
    EXPECT_EQ(cell(view->currentIndex().row(), PassListModel::Sources),
              QStringLiteral("second.kss"));
  }
}

// The trend of a pass of 6,000 samples: over the whole mission, more
// samples than pixel columns, so a band from the buckets; zoomed in with
// the wheel around the pointer, every sample, also past the 1000 a load
// keeps, as the archive holds them; a drag pans, a double click shows the
// range again, a hover writes the value as the value field does.
TEST_F(WindowArchiveTest, TrendShowsABandZoomsToEverySampleAndPans) {
  const uint64_t startMs = fx::UtcMs(2025, 3, 1, 12, 0, 0);
  constexpr int kFrames = 6000, kStepMs = 100;
  const std::string dense = WriteDense("dense.kss", startMs, kFrames, kStepMs);
  Import({dense});
  ArchiveWindow* w = ShowArchive(1);
  TrendChart* chart = w->Chart();
  ASSERT_LT(3 * chart->PlotRect().width(), kFrames);
  ASSERT_TRUE(Settled(chart));
  const TimeSpan mission{static_cast<UtcMillis>(startMs),
                         static_cast<UtcMillis>(startMs) + (kFrames - 1) * kStepMs + 1};
  EXPECT_EQ(chart->View(), mission);
  EXPECT_EQ(chart->Home(), mission);

  const std::vector<TrendSample> all = ArchivedSamples(mission);
  ASSERT_EQ(all.size(), size_t(kFrames));
  const ChannelTrend* band = chart->Data(0);
  ASSERT_FALSE(band->exact);
  EXPECT_LE(band->buckets.size(), size_t(3 * chart->PlotRect().width() + 1));
  EXPECT_EQ(band->count, uint64_t(kFrames));
  const auto [lo, hi] = std::minmax_element(all.begin(), all.end(),
                                            [](auto& a, auto& b) { return a.value < b.value; });
  EXPECT_EQ(band->min, lo->value);
  EXPECT_EQ(band->max, hi->value);

  // A hover over a column: its span, its minimum, maximum, mean and count.
  const QRectF plot = chart->PlotRect();
  const QPointF middle = plot.center();
  Mouse(chart, QEvent::MouseMove, middle, Qt::NoButton, Qt::NoButton);
  const QString columnText = chart->HoverText();
  EXPECT_TRUE(columnText.contains(QStringLiteral(" \u2013 "))) << columnText.toStdString();
  EXPECT_TRUE(columnText.contains(QStringLiteral(" samples)"))) << columnText.toStdString();

  // Wheel notches around the middle until every sample is drawn.
  Session load{QLocale::c()};
  OpenKissfile(load, [&] { return std::optional(std::vector{dense}); });
  ASSERT_EQ(load.decoder.Store().Count(197), kMaxSamples);
  int notches = 0;
  while (!chart->Data(0)->exact && notches < 20) {
    const TimeSpan before = chart->View();
    const double anchor =
        before.from + (middle.x() - plot.left()) / plot.width() * double(before.to - before.from);
    Wheel(chart, middle, 1);
    ++notches;
    const TimeSpan after = chart->View();
    EXPECT_NEAR(double(after.to - after.from), 0.75 * double(before.to - before.from), 2);
    // The time under the pointer stays under it.
    EXPECT_NEAR(
        after.from + (middle.x() - plot.left()) / plot.width() * double(after.to - after.from),
        anchor, 2);
    ASSERT_TRUE(Settled(chart));
  }
  ASSERT_TRUE(chart->Data(0)->exact) << notches << " notches";
  const ChannelTrend* exact = chart->Data(0);
  EXPECT_EQ(exact->samples.size(), ArchivedSamples(exact->span).size());
  // The middle of the pass is past the 1000 samples of a load.
  ASSERT_GT(chart->View().from, all[kMaxSamples].time);
  for (const TrendSample& sample : exact->samples) {
    const auto at = std::lower_bound(all.begin(), all.end(), sample.time,
                                     [](const TrendSample& a, UtcMillis t) { return a.time < t; });
    ASSERT_NE(at, all.end());
    EXPECT_EQ(at->value, sample.value);
  }

  // A hover over a sample: its time and its value as the value field writes
  // it (the first 1000 samples are in a load to compare with).
  chart->ShowSpan({all[10].time - 3000, all[10].time + 3000});
  ASSERT_TRUE(Settled(chart));
  ASSERT_TRUE(chart->Data(0)->exact);
  Mouse(chart, QEvent::MouseMove, QPointF(chart->XOf(all[10].time), chart->YOf(0, all[10].value)),
        Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(chart->HoverText(), QString::fromStdString(FormatUtcMillis(all[10].time)) +
                                    QStringLiteral("\nBus Voltage (V): ") +
                                    ValueFieldText(load, 11));

  // A drag pans by the pixels moved (to the left: later times); a double
  // click shows the range again.
  const TimeSpan before = chart->View();
  const double perPixel = double(before.to - before.from) / plot.width();
  const QPointF from = middle, to = middle - QPointF(100, 0);
  Mouse(chart, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Mouse(chart, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  Mouse(chart, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Mouse(chart, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  EXPECT_NEAR(double(chart->View().from), before.from + 100 * perPixel, 1);
  EXPECT_EQ(chart->View().to - chart->View().from, before.to - before.from);
  EXPECT_EQ(w->findChild<QLineEdit*>(QLatin1String(names::archive::kFrom))->text(),
            QString::fromStdString(FormatUtcMillis(chart->View().from)));
  Mouse(chart, QEvent::MouseButtonDblClick, middle, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(chart->View(), mission);
}

// A double click on a pass loads it as "Open Kissfile" of its capture loads:
// the same histories, values, frame log, hex dump and CSV file.
TEST_F(WindowArchiveTest, TrendDrawsLimitsAndMarksWhereValuesWereBeyondThem) {
  const uint64_t startMs = fx::UtcMs(2025, 3, 1, 12, 0, 0);
  Import({WriteDense("dense.kss", startMs, 3000, 100)});
  ArchiveWindow* w = ShowArchive(1);
  TrendChart* chart = w->Chart();
  ASSERT_TRUE(Settled(chart));
  std::vector<double> values;
  for (const TrendSample& s : ArchivedSamples(chart->View())) values.push_back(s.value);
  std::sort(values.begin(), values.end());
  ASSERT_LT(values.front(), values.back());
  // Only the highest samples beyond the limits: the highest red, the next
  // ones yellow.
  values.erase(std::unique(values.begin(), values.end()), values.end());
  ASSERT_GE(values.size(), 3u);
  const double yellowHigh = values[values.size() - 3];
  const double redHigh = std::nextafter(values.back(), 0.0);
  LimitTable limits;
  limits.Set(197, {std::nullopt, std::nullopt, yellowHigh, redHigh});
  EXPECT_EQ(chart->LevelIn(0, chart->View()), Level::Nominal);  // no limits yet
  chart->SetLimits(&limits);
  EXPECT_EQ(chart->LevelIn(0, chart->View()), Level::Red);

  QImage image(chart->size(), QImage::Format_RGB32);
  {
    QPainter p(&image);
    chart->Render(p, chart->size());
  }
  const QRectF plot = chart->PlotRect();
  // The strip along the bottom: each column in its worst level's colour.
  int red = 0, amber = 0, checked = 0;
  const int stripY = static_cast<int>(plot.bottom()) - 3;
  for (int x = static_cast<int>(plot.left()) + 1; x < static_cast<int>(plot.right()) - 1; ++x) {
    const QColor c = image.pixelColor(x, stripY);
    red += c == kRedLevel;
    amber += c == kYellowLevel;
    ++checked;
  }
  EXPECT_GT(red, 0);
  EXPECT_GT(amber, 0);
  EXPECT_LT(red + amber, checked);  // and nominal columns unmarked
  // The red limit as a dashed line on the channel's scale.
  const int lineY = static_cast<int>(std::lround(chart->YOf(0, redHigh)));
  int onLine = 0;
  for (int x = static_cast<int>(plot.left()); x < static_cast<int>(plot.right()); ++x)
    for (int dy = -1; dy <= 1; ++dy) onLine += image.pixelColor(x, lineY + dy) == kRedLevel;
  EXPECT_GT(onLine, plot.width() / 4);
}

TEST_F(WindowArchiveTest, DoubleClickOnAPassLoadsItAsItsCapture) {
  Import({first, second});
  ArchiveWindow* w = ShowArchive(2);
  auto* view = w->findChild<QTableView*>(QLatin1String(names::archive::kPasses));
  const int row =
      w->Passes()->RowOfTime(static_cast<UtcMillis>(fx::BuildPass(kFirstPass)[5].receivedMs));
  ASSERT_GE(row, 0);
  const QRect cell = view->visualRect(w->Passes()->index(row, PassListModel::Frames));
  // A user's double click: a click, then a second press that is the double
  // click.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(WaitFor([&] { return !session.fileList.empty(); }));
  EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("pass_20240517_094123.kss")))
      << window.windowTitle().toStdString();

  const auto original = Loaded(first);
  const Decoder& a = session.decoder;
  const Decoder& b = original->decoder;
  ASSERT_EQ(a.FrameTotal(), b.FrameTotal());
  for (size_t i = 0; i < a.FrameTotal(); ++i) {
    ASSERT_EQ(FrameLogLine(a, i), FrameLogLine(b, i)) << i;
  }
  ASSERT_EQ(a.HexLineCount(), b.HexLineCount());
  for (size_t i = 0; i < a.HexLineCount(); ++i) ASSERT_EQ(HexLine(a, i), HexLine(b, i)) << i;
  for (const ChannelDef& c : kChannelTable) {
    ASSERT_EQ(a.Store().Count(c.number), b.Store().Count(c.number)) << c.number;
    for (int k = 1; k <= a.Store().Count(c.number); ++k) {
      ASSERT_EQ(a.Store().Value(c.number, k), b.Store().Value(c.number, k)) << c.number;
      ASSERT_EQ(a.Store().Time(c.number, k).View(), b.Store().Time(c.number, k).View());
    }
  }
  for (const int k : {1, 7, b.Store().Count(197)}) {
    session.SetSampleIndex(k);
    original->SetSampleIndex(k);
    for (const ChannelDef& c : kChannelTable)
      EXPECT_EQ(session.display.ValueText(c.number), original->display.ValueText(c.number));
    EXPECT_EQ(session.display.RxText(), original->display.RxText());
  }

  // The CSV file of the pass is the CSV file of its capture.
  window.OnWriteCsv();
  const WriteResult csv = WriteCSVFile(original->InputPath(), b, b.CurrentLoad(), QLocale::c());
  ASSERT_TRUE(csv.Written());
  QFile ours(PathText(ReplaceExtension(session.InputPath(), ".csv")));
  QFile theirs(PathText(csv.path));
  ASSERT_TRUE(ours.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly));
  EXPECT_EQ(ours.readAll(), theirs.readAll());
}

// A click on a sample of the trend opens its pass at that sample.
TEST_F(WindowArchiveTest, ClickOnATrendSampleOpensItsPassAtThatSample) {
  Import({first, second});
  ArchiveWindow* w = ShowArchive(2);
  TrendChart* chart = w->Chart();
  const auto original = Loaded(second);
  const ChannelStore& store = original->decoder.Store();
  ASSERT_GT(store.Count(197), 8);
  // The second pass in view: every sample is drawn.
  auto* view = w->findChild<QTableView*>(QLatin1String(names::archive::kPasses));
  const std::vector<fx::PassEvent> pass = fx::BuildPass(kSecondPass);
  view->setCurrentIndex(
      w->Passes()->index(w->Passes()->RowOfTime(UtcMillis(pass.front().receivedMs)), 0));
  ASSERT_TRUE(Settled(chart));
  ASSERT_TRUE(chart->Data(0)->exact);
  EXPECT_LE(chart->View().from, UtcMillis(pass.front().receivedMs));
  EXPECT_GE(chart->View().to, UtcMillis(pass.back().receivedMs));
  const std::vector<TrendSample>& samples = chart->Data(0)->samples;
  const auto inView =
      std::lower_bound(samples.begin(), samples.end(), chart->View().from,
                       [](const TrendSample& s, UtcMillis t) { return s.time < t; });
  const TrendSample eighth = *(inView + 7);
  const QPointF at(chart->XOf(eighth.time), chart->YOf(0, eighth.value));
  Mouse(chart, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Mouse(chart, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  ASSERT_TRUE(WaitFor([&] { return !session.fileList.empty(); }));
  EXPECT_EQ(session.SelectedChannel(), 197);
  EXPECT_EQ(window.findChild<QLineEdit*>(QLatin1String(names::kText2))->text(),
            QStringLiteral("#8 / %1").arg(store.Count(197)));
  EXPECT_EQ(window.findChild<QLineEdit*>(names::Text1(197))->text(),
            ValueFieldText(*original, 8).chopped(2));
}
// The ranges: the whole mission, the last 30, 7 or 1 days before now, or a
// span typed into the "from" and "to" fields, which show the span in view.
TEST_F(WindowArchiveTest, RangesAndATypedSpanSetWhatTheChartShows) {
  Import({first, second});
  ArchiveWindow* w = ShowArchive(2);
  const UtcMillis now = fx::UtcMs(2024, 6, 1, 0, 0, 0);
  w->now = [=] { return now; };
  const std::vector<fx::PassEvent> a = fx::BuildPass(kFirstPass), b = fx::BuildPass(kSecondPass);
  const TimeSpan mission{UtcMillis(a.front().receivedMs), UtcMillis(b.back().receivedMs) + 1};
  constexpr UtcMillis kDay = 86400000;
  auto* range = w->findChild<QComboBox*>(QLatin1String(names::archive::kRange));
  auto* from = w->findChild<QLineEdit*>(QLatin1String(names::archive::kFrom));
  auto* to = w->findChild<QLineEdit*>(QLatin1String(names::archive::kTo));
  struct Case {
    int index;
    TimeSpan home;
  };
  for (const Case& c : {Case{1, {now - 30 * kDay, now}}, Case{2, {now - 7 * kDay, now}},
                        Case{3, {now - kDay, now}}, Case{0, mission}}) {
    SCOPED_TRACE(range->itemText(c.index).toStdString());
    range->setCurrentIndex(c.index);
    emit range->activated(c.index);
    EXPECT_EQ(w->Chart()->Home(), c.home);
    EXPECT_EQ(w->Chart()->View(), c.home);
    EXPECT_EQ(from->text(), QString::fromStdString(FormatUtcMillis(c.home.from)));
    EXPECT_EQ(to->text(), QString::fromStdString(FormatUtcMillis(c.home.to)));
  }

  // Typed (any of the forms the archive reads), then Enter.
  from->setText(QStringLiteral("2024-05-17T09:45:00Z"));
  to->setText(QStringLiteral("2024-05-18"));
  QTest::keyClick(to, Qt::Key_Return);
  const TimeSpan typed{*ParseUtcTime("2024-05-17T09:45:00Z"), *ParseUtcTime("2024-05-18")};
  EXPECT_EQ(w->Chart()->Home(), typed);
  EXPECT_EQ(range->currentText(), QStringLiteral("Typed"));
  // Not a span: said, and nothing changes.
  from->setText(QStringLiteral("2024-02-30"));
  QTest::keyClick(from, Qt::Key_Return);
  EXPECT_EQ(w->Chart()->Home(), typed);
  EXPECT_TRUE(w->Status()->text().startsWith(QStringLiteral("not a span: from 2024-02-30")))
      << w->Status()->text().toStdString();
}

// The chart's context menu saves what is shown: a PNG and an SVG of the
// chart, and a CSV file of every sample of the channels shown in the span
// in view (time;<channel caption>;..., an empty cell where a frame does not
// carry a channel).
TEST_F(WindowArchiveTest, ExportsWriteWhatIsShown) {
  Import({first});
  ArchiveWindow* w = ShowArchive(1);
  w->SetChannel(1, 888);  // EPS Battery, from other frames than the bus voltage
  TrendChart* chart = w->Chart();
  ASSERT_TRUE(Settled(chart));
  ASSERT_TRUE(WaitFor([&] { return chart->Data(1) != nullptr; }));
  const std::vector<fx::PassEvent> pass = fx::BuildPass(kFirstPass);
  const TimeSpan shown{UtcMillis(pass[40].receivedMs), UtcMillis(pass[120].receivedMs)};
  chart->ShowSpan(shown);
  ASSERT_TRUE(Settled(chart));

  QString asked;
  chart->SetSavePathChooser([&](const QString&, const QString&, const QString& name) {
    asked = name;
    return dir.filePath(name);
  });
  const auto said = [&] { return w->Status()->text(); };
  chart->SavePngAction()->trigger();
  EXPECT_EQ(asked, QStringLiteral("Trend Bus Voltage, EPS Battery.png"));
  EXPECT_EQ(said(), dir.filePath(asked) + QStringLiteral(" saved"));
  const QImage png(dir.filePath(asked));
  EXPECT_EQ(png.size(), chart->size());
  chart->SaveSvgAction()->trigger();
  QFile svg(dir.filePath(asked));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  EXPECT_TRUE(svg.readAll().contains("<title>Bus Voltage (V), EPS Battery</title>"));

  chart->ExportCsvAction()->trigger();
  ASSERT_TRUE(WaitFor([&] { return said().endsWith(QStringLiteral(" has been written")); }))
      << said().toStdString();
  QFile csv(dir.filePath(asked));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = csv.readAll().split('\n');
  ASSERT_GT(lines.size(), 2);
  EXPECT_EQ(lines[0], "time;Bus Voltage (V);EPS Battery\r");
  // Every telemetry frame of the span with one of the channels, in order:
  // the EPS power frames carry the bus voltage, the OBC housekeeping frames
  // the battery, with the values a load of the capture gives them.
  Session load{QLocale::c()};
  OpenKissfile(load, [&] { return std::optional(std::vector{first}); });
  const ChannelStore& store = load.decoder.Store();
  std::vector<std::pair<std::string, std::string>> expected;
  int voltage = 0, battery = 0;
  for (const fx::PassEvent& e : pass) {
    const bool eps = e.kind == fx::PassFrameKind::kEpsPower;
    const bool obc = e.kind == fx::PassFrameKind::kObcHousekeeping;
    voltage += eps;
    battery += obc;
    if (!shown.Contains(UtcMillis(e.receivedMs)) || !(eps || obc)) continue;
    std::string value;
    AppendShortestDouble(value, eps ? store.Value(197, voltage) : store.Value(888, battery));
    expected.emplace_back(eps ? value : "", obc ? value : "");
  }
  ASSERT_GT(expected.size(), 10u);
  std::vector<std::pair<std::string, std::string>> written;
  for (const QByteArray& line : lines.mid(1)) {
    if (line.isEmpty()) continue;
    const QList<QByteArray> cells = line.chopped(1).split(';');  // without the CR
    ASSERT_EQ(cells.size(), 3) << line.toStdString();
    EXPECT_TRUE(shown.Contains(*ParseUtcTime(cells[0].toStdString()))) << line.toStdString();
    written.emplace_back(cells[1].toStdString(), cells[2].toStdString());
  }
  EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace vorna3::ui
