// Limits: levels of values, limits.ini lines good and bad, editing the file,
// crossings, and the log of crossings a live window keeps.
#include "session/limits.h"

#include <gtest/gtest.h>

#include "session/limit_log.h"
#include "session/session.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"

namespace vorna3 {
namespace {

// Tests ChannelLimits and LimitTable levels, ParseLimits and the problems it reports per line,
// WithLimits edits of limits text, LevelWatch crossings, and a LimitLog following the frames a
// Session decodes. Limits are four optional values: red low, yellow low, yellow high and red high.
// The cases expect nominal from yellow low to yellow high inclusive, red strictly past a red
// limit, yellow in between, and no bound where a limit is missing. LoadBusVoltages turns raw bus
// voltages into a capture opened in the session. LimitLog turns changes of level into numbered
// events and keeps only the newest.
TEST(Limits, LevelOfAValueAgainstItsLimits) {
  const ChannelLimits all{6.4, 6.8, 8.4, 8.6};
  const ChannelLimits highOnly{std::nullopt, std::nullopt, 45, 55};
  const ChannelLimits equal{5, 5, 5, 5};  // only 5 itself is nominal
  const struct {
    ChannelLimits limits;
    double value;
    Level level;
  } cases[] = {
      {all, 6.39, Level::Red},          {all, 6.4, Level::Yellow},
      {all, 6.79, Level::Yellow},       {all, 6.8, Level::Nominal},
      {all, 8.4, Level::Nominal},       {all, 8.41, Level::Yellow},
      {all, 8.6, Level::Yellow},        {all, 8.61, Level::Red},
      {highOnly, -1e9, Level::Nominal}, {highOnly, 45, Level::Nominal},
      {highOnly, 45.5, Level::Yellow},  {highOnly, 56, Level::Red},
      {equal, 5, Level::Nominal},       {equal, 4.99, Level::Red},
      {equal, 5.01, Level::Red},
  };
  // Each case goes through ChannelLimits directly and through a LimitTable entry for channel 197,
  // so both paths must give the same level.
  for (const auto& c : cases) {
    EXPECT_EQ(c.limits.Of(c.value), c.level) << LimitsText(c.limits) << " " << c.value;
    LimitTable table;
    table.Set(197, c.limits);
    EXPECT_EQ(table.LevelOf(197, c.value), c.level) << LimitsText(c.limits) << " " << c.value;
  }
}

TEST(Limits, BadLinesAreLeftOutAndSaid) {
  const LimitsFile f = ParseLimits(
      "# comment\n"
      "197=6.4,6.8,8.4,8.6\r\n"
      "999=1,2,3,4\n"
      "198=,,45,x\n"
      "196=1,2\n"
      "254=5,4,,\n"
      "  \n"
      "255 = , , 10 , 20\n"
      "cpu=1,2,3,4\n");
  EXPECT_EQ(f.table.LevelOf(197, 6.5), Level::Yellow);
  EXPECT_EQ(f.table.LevelOf(255, 15), Level::Yellow);
  // 198 has one bad value, so none of its limits are kept, not even 45.
  EXPECT_EQ(f.table.Of(198), nullptr);
  const std::vector<std::string> expected = {
      "limits.ini line 3: 999 is not a channel",
      "limits.ini line 4: channel 198: not a number: x",
      "limits.ini line 5: channel 196: needs four limits separated by commas (red low, yellow "
      "low, yellow high, red high)",
      "limits.ini line 6: channel 254: yellow low is below red low",
      "limits.ini line 9: cpu is not a channel",
  };
  std::vector<std::string> said;
  for (const LimitProblem& p : f.problems) said.push_back(LimitProblemText("limits.ini", p));
  EXPECT_EQ(said, expected);
}

TEST(Limits, EditingALineKeepsEveryOtherLineAndComment) {
  const std::string text = "# mine\n197=1,2,3,4\n# keep\n198=,,45,55\n";
  EXPECT_EQ(WithLimits(text, 197, {6.4, 6.8, 8.4, 8.6}),
            "# mine\n197=6.4,6.8,8.4,8.6\n# keep\n198=,,45,55\n");
  // Empty limits remove the channel's line. A channel with no line is appended at the end, with
  // its missing limits left empty.
  EXPECT_EQ(WithLimits(text, 198, {}), "# mine\n197=1,2,3,4\n# keep\n");
  EXPECT_EQ(WithLimits(text, 256, {std::nullopt, 0.5, std::nullopt, std::nullopt}),
            text + "256=,0.5,,\n");
  // 0.30000000000000004 is not the same double as 0.3, so it must be written with enough digits to
  // parse back equal.
  EXPECT_EQ(
      ParseLimits(WithLimits("", 197, {0.1, 0.2, 0.3, 0.30000000000000004})).table.Of(197)->redHigh,
      0.30000000000000004);  // written so that it reads back the same
}

TEST(Limits, ACrossingIsSaidOnceEachWayAndChannelsApart) {
  LimitTable table;
  table.Set(197, {6.4, 6.8, 8.4, 8.6});
  // Sample returns a level only when a channel's level changes. 8.55 stays yellow. 6.0 is below
  // red low 6.4, so it is still red. Channel 196 has no limits and never reports.
  LevelWatch watch(table);
  const struct {
    int channel;
    double value;
    std::optional<Level> crossing;
  } steps[] = {
      {197, 8.0, std::nullopt},   {197, 8.5, Level::Yellow}, {197, 8.55, std::nullopt},
      {197, 9.0, Level::Red},     {196, 99, std::nullopt},   {197, 6.0, std::nullopt},
      {197, 7.0, Level::Nominal},
  };
  for (const auto& s : steps) EXPECT_EQ(watch.Sample(s.channel, s.value), s.crossing) << s.value;
}

// A session that has loaded EPS power frames, one a second from 09:41:00,
// with bus voltage raw values `raws` (raw * 0.0089931 V).
void LoadBusVoltages(Session& s, const support::TempDir& dir, const std::vector<int16_t>& raws) {
  namespace fx = fixture;
  fx::KissWriter w;
  for (size_t i = 0; i < raws.size(); ++i) {
    w.TimestampMs(fx::UtcMs(2024, 5, 17, 9, 41, static_cast<unsigned>(i)));
    w.Frame(fx::kCommandData,
            fx::TelemetryFrame(static_cast<uint8_t>(i), fx::kPayloadEps, fx::kMsgEpsPower,
                               fx::EpsPower{1, raws[i], 1000}.Fields()));
  }
  const std::string path = dir.Write("pass.kss", w.Bytes());
  OpenKissfile(s, [&] { return std::optional(std::vector{path}); });
}

std::vector<std::string> Lines(const LimitLog& log) {
  std::vector<std::string> lines;
  // First can be above 0 once old events are dropped, so iteration runs from First to End rather
  // than from 0.
  for (size_t i = log.First(); i < log.End(); ++i)
    lines.push_back(LimitEventLine(log.At(i), QLocale::c()).toStdString());
  return lines;
}

TEST(LimitLog, FollowsCrossingsFrameByFrameAndANewPassStartsNominal) {
  support::TempDir dir;
  Session s{QLocale::c()};
  // 7.19 V, 8.09 V (yellow), 8.99 V (red), 8.09 V (yellow), 7.19 V; in every
  // frame board temperature 99.28 C, which has no limits.
  LoadBusVoltages(s, dir, {800, 900, 1000, 900, 800});
  LimitTable table;
  // Only yellow low 7.0, yellow high 8.0 and red high 8.5 are set: 7.19 V is nominal, 8.09 V
  // yellow and 8.99 V red.
  table.Set(197, {std::nullopt, 7.0, 8.0, 8.5});
  LimitLog log(table);
  // Follow returns how many new events it made; the limit of 2 stops it after frame 1, whose
  // change to yellow is the one event.
  EXPECT_EQ(log.Follow(s.decoder, 2), 1u);  // frames 0 and 1
  EXPECT_EQ(log.Follow(s.decoder), 3u);     // the rest, once
  EXPECT_EQ(log.Follow(s.decoder), 0u);
  EXPECT_EQ(Lines(log), (std::vector<std::string>{
                            "2024-05-17 09:41:01  Bus Voltage              8.09 V  yellow",
                            "2024-05-17 09:41:02  Bus Voltage              8.99 V  red",
                            "2024-05-17 09:41:03  Bus Voltage              8.09 V  yellow",
                            "2024-05-17 09:41:04  Bus Voltage              7.19 V  nominal",
                        }));
  EXPECT_EQ(LimitCrossingText(log.At(1), QLocale::c()),
            "Bus Voltage red: 8.99 V at 2024-05-17 09:41:02");
  EXPECT_EQ(LimitCrossingText(log.At(3), QLocale::c()),
            "Bus Voltage back to nominal: 7.19 V at 2024-05-17 09:41:04");

  // A second pass whose first sample is yellow again: every channel started
  // nominal, so that is a crossing.
  const size_t passStart = s.decoder.FrameTotal();
  LoadBusVoltages(s, dir, {900});
  log.NewPass(s.decoder, passStart);
  EXPECT_EQ(log.Follow(s.decoder), 1u);
  EXPECT_EQ(log.At(log.End() - 1).level, Level::Yellow);

  // Frames that were there before following began are not followed.
  LimitLog late(table);
  late.SkipTo(s.decoder.FrameTotal());
  EXPECT_EQ(late.Follow(s.decoder), 0u);
}

TEST(LimitLog, KeepsTheNewestEventsAndNothingWithoutLimits) {
  support::TempDir dir;
  Session s{QLocale::c()};
  std::vector<int16_t> raws;
  for (int i = 0; i < 40; ++i) raws.push_back(i % 2 ? 1000 : 800);  // red, nominal, red, ...
  LoadBusVoltages(s, dir, raws);

  LimitTable none;
  LimitLog quiet(none);
  // With an empty table no channel has limits, so nothing is logged.
  EXPECT_EQ(quiet.Follow(s.decoder), 0u);

  LimitTable table;
  // Only red high 8.5 is set: 7.19 V is nominal and 8.99 V red. Every frame after the first
  // changes level, giving 39 events for 40 frames.
  table.Set(197, {std::nullopt, std::nullopt, std::nullopt, 8.5});
  LimitLog log(table, 16);
  EXPECT_EQ(log.Follow(s.decoder), 39u);
  // At most an eighth more than kept; numbers stay.
  EXPECT_EQ(log.End(), 39u);
  // 16 kept plus 16 / 8 gives the 18 allowed here.
  EXPECT_LE(log.End() - log.First(), 18u);
  EXPECT_GE(log.End() - log.First(), 16u);
  // Event 38, the newest, comes from frame 39, a raw 1000 and so red, at second 39.
  EXPECT_EQ(log.At(38).level, Level::Red);
  EXPECT_EQ(LimitEventLine(log.At(38), QLocale::c()).left(19), "2024-05-17 09:41:39");
}

}  // namespace
}  // namespace vorna3
