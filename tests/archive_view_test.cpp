// The archive window's parts without a window: time axis ticks from
// milliseconds to years, round value scales, what an imported file is taken
// for, durations, and the pass list's lookup of a time.
#include <gtest/gtest.h>

#include "archive/archive_time.h"
#include "ui/archive_import.h"
#include "ui/archive_texts.h"
#include "ui/pass_list_model.h"
#include "ui/trend_axes.h"

namespace vorna3::ui {
namespace {

// Parses an ISO time and records a failure when it does not parse, returning 0 in that case.
UtcMillis At(const char* iso) {
  const auto t = ParseUtcTime(iso);
  EXPECT_TRUE(t.has_value()) << iso;
  return t.value_or(0);
}

TEST(TimeTicks, RoundStepsFromMillisecondsToYears) {
  struct Case {
    const char* from;
    const char* to;
    int maxTicks;
    std::vector<const char*> labels;  // the first ones
    const char* firstDate;            // below the first label
  };
  const Case cases[] = {
      {"2024-05-17T09:41:23.417Z", "2024-05-17T09:41:24.000Z", 6, {"09:41:23.500"}, "2024-05-17"},
      {"2024-05-17T09:41:23.417Z",
       "2024-05-17T09:41:33.417Z",
       5,
       {"09:41:24", "09:41:26"},
       "2024-05-17"},
      {"2024-05-17T09:41:23.417Z",
       "2024-05-17T09:55:22.000Z",
       10,
       {"09:42", "09:44"},
       "2024-05-17"},
      {"2024-05-17T22:00:00Z", "2024-05-18T04:00:00Z", 3, {"22:00", "00:00"}, "2024-05-17"},
      {"2024-05-01T00:00:00Z", "2024-05-31T00:00:00Z", 8, {"2024-05-01", "2024-05-06"}, ""},
      {"2024-04-20T00:00:00Z", "2024-06-20T00:00:00Z", 8, {"2024-04-21", "2024-05-01"}, ""},
      {"2024-02-10T00:00:00Z", "2026-02-10T00:00:00Z", 10, {"2024-04", "2024-07"}, ""},
      {"1999-06-01T00:00:00Z", "2031-01-01T00:00:00Z", 8, {"2000", "2005"}, ""},
  };
  // Each case checks the first labels, at most maxTicks ticks, ticks inside the view and strictly
  // increasing times.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    const TimeSpan view{At(c.from), At(c.to)};
    const std::vector<TimeTick> ticks = TimeTicks(view, c.maxTicks);
    ASSERT_GE(ticks.size(), c.labels.size());
    EXPECT_LE(ticks.size(), size_t(c.maxTicks));
    for (size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(ticks[i].label, c.labels[i]);
    // Ticks within a day carry the date under the first label; when the labels are dates, the date
    // is empty.
    EXPECT_EQ(ticks[0].date, c.firstDate);
    for (size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_TRUE(view.Contains(ticks[i].time));
      if (i > 0) {
        EXPECT_GT(ticks[i].time, ticks[i - 1].time);
      }
    }
  }
}

TEST(TimeTicks, TheDateIsWrittenWhereTheDayChanges) {
  // 12 hours with at most 4 ticks gives a 3-hour step starting at 21:00, the first multiple of 3
  // hours after 20:00. The date appears again at 00:00, where the day changes.
  const std::vector<TimeTick> ticks =
      TimeTicks({At("2024-05-17T20:00:00Z"), At("2024-05-18T08:00:00Z")}, 4);
  std::vector<std::pair<QString, QString>> shown;
  for (const TimeTick& t : ticks) shown.emplace_back(t.label, t.date);
  const std::vector<std::pair<QString, QString>> expected{
      {"21:00", "2024-05-17"}, {"00:00", "2024-05-18"}, {"03:00", ""}, {"06:00", ""}};
  EXPECT_EQ(shown, expected);
}

TEST(NiceScale, RoundEndsAndStepsAroundTheValues) {
  struct Case {
    double lo, hi;
    int maxTicks;
    double min, max, step;
    const char* tick;  // TickText of min
  };
  const Case cases[] = {
      {7.96, 8.13, 8, 7.95, 8.15, 0.025, "7.950"},
      {0, 413400, 5, 0, 500000, 100000, "0"},
      {-20.3, 31.7, 5, -40, 40, 20, "-40"},
      {5, 5, 4, 4.5, 5.5, 0.25, "4.50"},
      {0, 0, 4, -1, 1, 0.5, "-1.0"},
      {1.2e-3, 1.7e-3, 5, 1.2e-3, 1.7e-3, 1e-4, "0.0012"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lo);
    const ValueScale s = NiceScale(c.lo, c.hi, c.maxTicks);
    EXPECT_NEAR(s.min, c.min, 1e-12);
    EXPECT_NEAR(s.max, c.max, 1e-12);
    EXPECT_NEAR(s.step, c.step, 1e-12);
    EXPECT_LE(s.min, c.lo + 1e-9 * s.step);
    EXPECT_GE(s.max, c.hi - 1e-9 * s.step);
    // The decimals follow the step: a step of 0.025 gives three decimals (7.950) and 0.25 gives
    // two (4.50).
    EXPECT_EQ(TickText(s.min, s.step, QLocale::c()), c.tick);
  }
  // The locale's decimal separator is used.
  EXPECT_EQ(TickText(7.5, 0.5, QLocale(QLocale::German)), "7,5");
}

TEST(ImportItems, TheDialogsFilterOrTheNameDecides) {
  struct Case {
    const char* path;
    int filter;
    SourceKind kind;
  };
  // Filters 0 and 2 mean capture and filter 1 means server log, whatever the name. Filter 3
  // decides by the extension, .LOG counting as a log, and a name without an extension is a
  // capture.
  const Case cases[] = {
      {"/p/a.kss", 0, SourceKind::Capture},   {"/p/a.log", 0, SourceKind::Capture},
      {"/p/a.kss", 1, SourceKind::ServerLog}, {"/p/a.txt", 1, SourceKind::ServerLog},
      {"/p/a.txt", 2, SourceKind::Capture},   {"/p/a.LOG", 3, SourceKind::ServerLog},
      {"/p/a", 3, SourceKind::Capture},
  };
  for (const Case& c : cases) {
    const std::vector<ImportItem> items = ImportItems({c.path}, c.filter);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, c.kind) << c.path << " with filter " << c.filter;
    EXPECT_EQ(items[0].path, c.path);
  }
  // Four filters separated by ";;".
  EXPECT_EQ(ImportFilters().split(QStringLiteral(";;")).size(), 4);
}

TEST(ArchiveTexts, DurationsAndPassTimes) {
  EXPECT_EQ(DurationText(0), "0:00");
  // 838512 ms is 838 whole seconds, shown as 13:58; the 512 ms are dropped. 3723000 ms becomes
  // 1:02:03.
  EXPECT_EQ(DurationText(838512), "13:58");
  EXPECT_EQ(DurationText(3723000), "1:02:03");
  // Milliseconds are cut, not rounded: .666 still shows :23.
  EXPECT_EQ(PassTimeText(At("2024-05-17T09:41:23.666Z")), "2024-05-17 09:41:23");
  EXPECT_EQ(ChannelValueText(197, 8.0926, QLocale::c()), "8.09 V");
  EXPECT_EQ(ChannelCaptionText(197), "Bus Voltage (V)");
  // A file path shows only its base name, while a database URL is shown whole.
  EXPECT_EQ(ArchiveName("/home/me/.local/share/vorna3/archive.sqlite"), "archive.sqlite");
  EXPECT_EQ(ArchiveName("postgresql://team@db.example:5432/vorna3"),
            "postgresql://team@db.example:5432/vorna3");
}

TEST(PassListModel, FindsThePassOfATimeInAnyOrder) {
  PassListModel model(QLocale::c());
  model.SetPasses({{1000, 2000, 5, 5, {"a"}}, {5000, 9000, 7, 3, {"b", "c"}}});
  // Sorted by frames, descending, the 7-frame pass from 5000 to 9000 is row 0.
  model.sort(PassListModel::Frames, Qt::DescendingOrder);
  EXPECT_EQ(model.data(model.index(0, PassListModel::Sources)).toString(), "b, c");
  struct Case {
    UtcMillis time;
    int row;
  };
  // RowOfTime answers with the row in the sorted order. Pass ends count as inside (1000, 2000 and
  // 5000), and a time outside every pass gives -1.
  for (const Case c : {Case{999, -1}, {1000, 1}, {2000, 1}, {2001, -1}, {5000, 0}, {9001, -1}})
    EXPECT_EQ(model.RowOfTime(c.time), c.row) << c.time;
}

}  // namespace
}  // namespace vorna3::ui
