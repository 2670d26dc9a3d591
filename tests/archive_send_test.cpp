// What a station's archive hands out for a team archive, and how far it
// went: every frame once, also when an import is taken back and the next
// one takes its place, and while a batch is on its way.
#include <gtest/gtest.h>

#include "archive/archive.h"
#include "archive/archive_time.h"
#include "archive/frame_batch.h"
#include "archive/importer.h"
#include "archive/team_sender.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"

namespace vorna3 {
namespace {

namespace fx = fixture;
using support::TempDir;

constexpr const char* kTeam = "3f0c2a5e-team";
constexpr const char* kUrl = "postgresql://n0call@/vorna3";

std::string Capture(const TempDir& dir, const std::string& name, UtcMillis start, uint32_t seed) {
  fx::PassOptions o;
  o.startMs = static_cast<uint64_t>(start);
  o.minutes = 12;
  o.seed = seed;
  return dir.Write(name, fx::PassToKiss(fx::BuildPass(o)));
}

ImportReport Import(Archive& a, const std::string& path) {
  ImportReport report;
  const ArchiveStatus st = ImportFile(a, path, SourceKind::Capture, report);
  EXPECT_TRUE(st.ok()) << st.message;
  return report;
}

uint64_t Waiting(Archive& a, const std::string& team = kTeam) {
  uint64_t frames = 0;
  const ArchiveStatus st = a.Waiting(team, kUrl, frames);
  EXPECT_TRUE(st.ok()) << st.message;
  return frames;
}

// Everything handed out until nothing waits, as a sender takes it (and
// marks it sent), with the times of the frames.
std::vector<UtcMillis> SendAll(Archive& a) {
  std::vector<UtcMillis> times;
  for (;;) {
    FrameBatch batch;
    int64_t upTo = 0;
    EXPECT_TRUE(a.UnsentFrames(kTeam, kUrl, 100, batch, upTo).ok());
    if (batch.empty()) break;
    for (size_t i = 0; i < batch.size(); ++i) times.push_back(batch[i].time);
    EXPECT_TRUE(a.MarkSent(kTeam, upTo, batch.size()).ok());
  }
  return times;
}

TEST(SendingToATeamArchive, EveryFrameIsHandedOutOnceWhateverIsTakenBack) {
  TempDir dir;
  ArchiveStatus st;
  auto a = OpenArchive(dir.File("station.sqlite"), {}, st);
  ASSERT_TRUE(a) << st.message;
  const UtcMillis day = 24 * 3600000;
  const UtcMillis t0 = UtcMillisOf(2024, 5, 17, 9, 0, 0);
  const ImportReport one = Import(*a, Capture(dir, "one.kss", t0, 1));
  // Nothing was ever sent to this team archive: everything waits, for any.
  EXPECT_EQ(Waiting(*a), one.counts.frames);
  EXPECT_EQ(Waiting(*a, ""), one.counts.frames);
  EXPECT_EQ(SendAll(*a).size(), one.counts.frames);
  EXPECT_EQ(Waiting(*a), 0u);
  EXPECT_EQ(Waiting(*a, ""), 0u);  // found by its URL
  EXPECT_EQ(Waiting(*a, "another-team"), one.counts.frames);

  // Sent, then taken back: the next import's pieces take its place (SQLite
  // gives them the ids that were freed) and are handed out all the same.
  const ImportReport two = Import(*a, Capture(dir, "two.kss", t0 + day, 2));
  EXPECT_EQ(SendAll(*a).size(), two.counts.frames);
  ASSERT_TRUE(a->UndoRun(two.run).ok());
  const ImportReport three = Import(*a, Capture(dir, "three.kss", t0 + 2 * day, 3));
  EXPECT_EQ(Waiting(*a), three.counts.frames);
  std::vector<UtcMillis> sent = SendAll(*a);
  ASSERT_EQ(sent.size(), three.counts.frames);
  EXPECT_GE(sent.front(), t0 + 2 * day);

  // Taken back and taken over while a batch is on its way: marked sent, the
  // batch does not take the new frames with it.
  const ImportReport four = Import(*a, Capture(dir, "four.kss", t0 + 3 * day, 4));
  FrameBatch batch;
  int64_t upTo = 0;
  ASSERT_TRUE(a->UnsentFrames(kTeam, kUrl, 1000000, batch, upTo).ok());
  EXPECT_EQ(batch.size(), four.counts.frames);
  ASSERT_TRUE(a->UndoRun(four.run).ok());
  const ImportReport five = Import(*a, Capture(dir, "five.kss", t0 + 4 * day, 5));
  ASSERT_TRUE(a->MarkSent(kTeam, upTo, batch.size()).ok());
  EXPECT_EQ(Waiting(*a), five.counts.frames);
  sent = SendAll(*a);
  ASSERT_EQ(sent.size(), five.counts.frames);
  EXPECT_GE(sent.front(), t0 + 4 * day);
  EXPECT_EQ(Waiting(*a), 0u);
  CheckReport report;
  ASSERT_TRUE(a->Check(report).ok());
  EXPECT_TRUE(report.problems.empty());
}

// The status line's words for what the sender last found.
TEST(SendingToATeamArchive, TheStatusLineSaysWhatWaitsOrWhyNot) {
  const std::string url = "postgresql://n0call@db.example.org/vorna3";
  const auto state = [](bool counted, uint64_t waiting, ArchiveStatus last) {
    TeamSender::State s;
    s.counted = counted;
    s.waiting = waiting;
    s.last = std::move(last);
    return s;
  };
  const struct {
    TeamSender::State state;
    std::string text;
  } cases[] = {
      {state(false, 0, {}), "team archive: not counted yet"},
      {state(true, 0, {}), "team archive: 0 waiting"},
      {state(true, 12, {}), "team archive: 12 waiting"},
      {state(true, 12,
             {ArchiveFault::Unreachable,
              "the archive " + url + " cannot be reached: connection refused"}),
       "team archive unreachable: connection refused"},
      {state(false, 0, {ArchiveFault::Unreachable, "the archive " + url + " cannot be reached: x"}),
       "team archive unreachable: x"},
      {state(true, 3, {ArchiveFault::Busy, "the archive /a.sqlite is busy"}),
       "team archive: 3 waiting (the archive /a.sqlite is busy)"},
  };
  for (const auto& c : cases) EXPECT_EQ(TeamStatusText(c.state, url), c.text);
}

}  // namespace
}  // namespace vorna3
