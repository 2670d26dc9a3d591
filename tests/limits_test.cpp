// Limits: levels of values, limits.ini lines good and bad, editing the file,
// and crossings.
#include "session/limits.h"

#include <gtest/gtest.h>

namespace vorna3 {
namespace {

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
  for (const auto& c : cases)
    EXPECT_EQ(c.limits.Of(c.value), c.level) << LimitsText(c.limits) << " " << c.value;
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
  EXPECT_EQ(WithLimits(text, 198, {}), "# mine\n197=1,2,3,4\n# keep\n");
  EXPECT_EQ(WithLimits(text, 256, {std::nullopt, 0.5, std::nullopt, std::nullopt}),
            text + "256=,0.5,,\n");
  EXPECT_EQ(
      ParseLimits(WithLimits("", 197, {0.1, 0.2, 0.3, 0.30000000000000004})).table.Of(197)->redHigh,
      0.30000000000000004);  // written so that it reads back the same
}

TEST(Limits, ACrossingIsSaidOnceEachWayAndChannelsApart) {
  LimitTable table;
  table.Set(197, {6.4, 6.8, 8.4, 8.6});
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

}  // namespace
}  // namespace vorna3
