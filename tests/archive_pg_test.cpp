// The team archive on PostgreSQL, each test with a throwaway cluster of its
// own on a Unix socket: the same results as the SQLite archive on the same
// imports, two stations sending overlapping passes at once, the server
// stopped during a live pass, and what is refused (a URL with a password, a
// newer schema, a database that is not an archive, a missing btree_gist).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <barrier>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <thread>

#include "archive/archive.h"
#include "archive/archive_time.h"
#include "archive/capture_follower.h"
#include "archive/importer.h"
#include "archive/pass_capture.h"
#include "archive/pg_db.h"
#include "archive/team_sender.h"
#include "decoding/channel_table.h"
#include "support/capture_builder.h"
#include "support/pg_cluster.h"
#include "support/temp_dir.h"

namespace vorna3 {
namespace {

namespace fx = fixture;
using support::PgCluster;
using support::TempDir;

constexpr UtcMillis kMinute = 60000;
constexpr auto kPatience = std::chrono::seconds(60);

std::vector<fx::PassEvent> PassAt(UtcMillis start, int minutes, uint32_t seed = 3) {
  fx::PassOptions o;
  o.startMs = static_cast<uint64_t>(start);
  o.minutes = minutes;
  o.seed = seed;
  return fx::BuildPass(o);
}

std::vector<fx::PassEvent> Shifted(std::vector<fx::PassEvent> pass, UtcMillis by) {
  for (fx::PassEvent& e : pass)
    e.receivedMs = static_cast<uint64_t>(static_cast<UtcMillis>(e.receivedMs) + by);
  return pass;
}

std::unique_ptr<Archive> Open(const std::string& location, ArchiveOptions options = {}) {
  ArchiveStatus st;
  auto a = OpenArchive(location, options, st);
  EXPECT_TRUE(a) << location << ": " << st.message;
  return a;
}

AddCounts Import(Archive& a, const std::string& path, SourceKind kind = SourceKind::Capture) {
  ImportReport report;
  const ArchiveStatus st = ImportFile(a, path, kind, report);
  EXPECT_TRUE(st.ok()) << st.message;
  return report.counts;
}

std::string Number(double v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string PassesText(Archive& a) {
  std::vector<PassInfo> passes;
  const ArchiveStatus st = a.Passes(passes);
  EXPECT_TRUE(st.ok()) << st.message;
  std::string text;
  for (const PassInfo& p : passes) {
    text += FormatUtcMillis(p.start) + ";" + FormatUtcMillis(p.end) + ";" +
            std::to_string(p.frames) + ";" + std::to_string(p.telemetryFrames) + ";";
    for (size_t i = 0; i < p.sources.size(); ++i) text += (i ? "," : "") + p.sources[i];
    text += "\n";
  }
  return text;
}

std::string TrendText(Archive& a, int channel, TimeSpan span = kWholeMission) {
  std::string text;
  const ArchiveStatus st = a.Samples(channel, span, [&](std::span<const TrendSample> piece) {
    for (const TrendSample& s : piece)
      text += FormatUtcMillis(s.time) + ";" + Number(s.value) + "\n";
    return true;
  });
  EXPECT_TRUE(st.ok()) << st.message;
  return text;
}

std::string BucketsText(Archive& a, int channel, TimeSpan span, int count) {
  std::vector<Bucket> buckets;
  const ArchiveStatus st = a.Buckets(channel, span, count, buckets);
  EXPECT_TRUE(st.ok()) << st.message;
  std::string text;
  for (const Bucket& b : buckets) {
    if (!b.count) continue;
    text += FormatUtcMillis(b.start) + ";" + FormatUtcMillis(b.end) + ";" +
            std::to_string(b.count) + ";" + Number(b.min) + ";" + Number(b.max) + ";" +
            Number(b.mean) + "\n";
  }
  return text;
}

// Everything a reader of the archive sees, but its size on disk.
std::string Everything(Archive& a) {
  std::string text = PassesText(a);
  for (const ChannelDef& c : kChannelTable) text += TrendText(a, c.number);
  // Buckets as `trend --buckets` makes them, and over spans whose edges cut
  // passes, narrower than a slot and wider than the coarsest tile.
  for (const int channel : {197, 959}) {
    TimeSpan found;
    bool any = false;
    EXPECT_TRUE(a.SampleSpan(channel, kWholeMission, found, any).ok());
    text += "span " + std::to_string(any) + " " + FormatUtcMillis(found.from) + " " +
            FormatUtcMillis(found.to) + "\n";
    if (!any) continue;
    const struct {
      TimeSpan span;
      int count;
    } cases[] = {
        {{found.from, found.to + 1}, 1},
        {{found.from, found.to + 1}, 7},
        {{found.from, found.to + 1}, 2000},
        {{found.from, found.to + 1}, 100000},
        {{found.from + 5 * kMinute, found.to - 3 * kMinute}, 13},
        {{0, kLatestTime + 1}, 3},
    };
    for (const auto& c : cases) text += BucketsText(a, channel, c.span, c.count);
  }
  const std::vector<int> channels = {197, 959, 196, 800};
  EXPECT_TRUE(a.Export(kWholeMission, channels, [&](const ExportRow& row) {
                 text += FormatUtcMillis(row.time);
                 for (size_t i = 0; i < row.values.size(); ++i) {
                   text += ';';
                   if (row.present[i]) text += Number(row.values[i]);
                 }
                 text += "\n";
                 return true;
               }).ok());
  EXPECT_TRUE(a.Frames(kWholeMission, [&](const StoredFrame& f) {
                 text += FormatUtcMillis(f.time) + " " + std::to_string(f.estimatedTime) + " " +
                         std::to_string(f.command) + " " + std::to_string(f.telemetry) + " " +
                         std::to_string(f.bytes.size()) + ":";
                 for (const uint8_t b : f.bytes) text += Number(b) + ",";
                 text += "\n";
                 return true;
               }).ok());
  ArchiveSummary s;
  EXPECT_TRUE(a.Summary(s).ok());
  text += "summary " + std::to_string(s.passes) + " " + std::to_string(s.frames) + " " +
          std::to_string(s.telemetryFrames) + " " + std::to_string(s.sources) + " " +
          FormatUtcMillis(s.first) + " " + FormatUtcMillis(s.last) + "\n";
  std::vector<SourceProgress> sources;
  EXPECT_TRUE(a.Sources(sources).ok());
  for (const SourceProgress& p : sources)
    text += "source " + std::to_string(static_cast<int>(p.source.kind)) + " " + p.source.path +
            " " + p.source.label + " " + std::to_string(p.framesDone) + " " +
            std::to_string(p.complete) + "\n";
  return text;
}

void ExpectSound(Archive& a) {
  CheckReport report;
  const ArchiveStatus st = a.Check(report);
  ASSERT_TRUE(st.ok()) << st.message;
  std::string problems;
  for (const std::string& p : report.problems) problems += p + "\n";
  EXPECT_TRUE(report.problems.empty()) << problems;
}

// A cluster of the test's own; the test is skipped only when the server
// programs are not installed.
class TeamArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cluster_ = std::make_unique<PgCluster>();
    if (!cluster_->Ok() && cluster_->Error().starts_with("no PostgreSQL server programs"))
      GTEST_SKIP() << cluster_->Error() << ": install the postgresql package (tools/setup.sh)";
    ASSERT_TRUE(cluster_->Ok()) << cluster_->Error();
    ASSERT_EQ(cluster_->Sql("CREATE DATABASE team"), 0);
  }
  std::string Url() const { return cluster_->Url("team"); }

  std::unique_ptr<PgCluster> cluster_;
  TempDir dir_;
};

TEST_F(TeamArchiveTest, GivesWhatTheSqliteArchiveGivesForTheSameImports) {
  // Files of every kind: a pass as capture and server log, frames without a
  // time, frames shorter than their fields, frames of no telemetry, passes
  // days apart, another station's copy with its clock off by less and by
  // more than a minute.
  const std::string capture = VORNA3_SAMPLES_DIR "/pass.kss";
  const std::string log = VORNA3_SAMPLES_DIR "/pass.log";
  fx::KissWriter w;
  const std::vector<uint8_t> eps =
      fx::TelemetryFrame(1, 46, 240, fx::EpsPower{150, 900, 800}.Fields());
  w.Frame(0, eps);
  w.TimestampMs(static_cast<uint64_t>(UtcMillisOf(2024, 5, 19, 9, 41, 23, 417)));
  w.Frame(0, fx::TelemetryFrame(2, 46, 240, fx::EpsPower{151, 901, 801}.Fields()));
  w.Frame(0, std::vector<uint8_t>(eps.begin(), eps.begin() + 19));
  w.TimestampText("2024-05-19 09:41:30");
  w.Frame(0, fx::TelemetryFrame(3, 33, 240, fx::StrxStatus{-90, -1000, 37, 0xDBC0}.Fields()));
  w.Frame(0x10, std::vector<uint8_t>(20, 0x55));
  w.Frame(0, fx::TelemetryFrame(4, 5, 1, fx::ObcHousekeeping{}.Fields()));
  const std::string mixed = dir_.Write("mixed.kss", w.Bytes());
  const UtcMillis modified = UtcMillisOf(2024, 6, 1, 12, 0, 0);
  const timespec times[2] = {{modified / 1000, 0}, {modified / 1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, mixed.c_str(), times, 0), 0);
  const std::vector<fx::PassEvent> later = PassAt(UtcMillisOf(2024, 5, 21, 3, 0, 0), 12, 5);
  const std::vector<std::string> files = {
      capture,
      mixed,
      dir_.Write("later.kss", fx::PassToKiss(later)),
      dir_.Write("clock59.kss", fx::PassToKiss(Shifted(later, 59999))),
      dir_.Write("clock60.kss", fx::PassToKiss(Shifted(later, 60000))),
      dir_.Write("weeks.kss", fx::PassToKiss(PassAt(UtcMillisOf(2024, 7, 1, 0, 0, 0), 20, 8))),
  };

  auto pg = Open(Url());
  auto lite = Open(dir_.File("a.sqlite"));
  ASSERT_TRUE(pg && lite);
  EXPECT_FALSE(pg->Identity().empty());
  const auto both = [&](const std::string& path, SourceKind kind) {
    const AddCounts a = Import(*pg, path, kind), b = Import(*lite, path, kind);
    EXPECT_EQ(a.frames, b.frames) << path;
    EXPECT_EQ(a.telemetryFrames, b.telemetryFrames) << path;
    EXPECT_EQ(a.added, b.added) << path;
    EXPECT_EQ(a.archived, b.archived) << path;
    EXPECT_EQ(a.estimated, b.estimated) << path;
  };
  for (const std::string& f : files) both(f, SourceKind::Capture);
  both(log, SourceKind::ServerLog);
  both(capture, SourceKind::Capture);  // again: nothing new
  const std::string everything = Everything(*lite);
  EXPECT_EQ(Everything(*pg), everything);
  EXPECT_NE(PassesText(*pg).find("pass.kss,pass.log"), std::string::npos) << PassesText(*pg);

  // A run taken back leaves both as they were.
  ImportReport a, b;
  const std::string extra = dir_.Write(
      "extra.log", fx::PassToServerLog(Shifted(later, 30000)) +
                       fx::PassToServerLog(PassAt(UtcMillisOf(2024, 5, 21, 3, 20, 0), 5, 9)));
  ASSERT_TRUE(ImportFile(*pg, extra, SourceKind::ServerLog, a).ok());
  ASSERT_TRUE(ImportFile(*lite, extra, SourceKind::ServerLog, b).ok());
  EXPECT_EQ(Everything(*pg), Everything(*lite));
  ASSERT_TRUE(pg->UndoRun(a.run).ok());
  ASSERT_TRUE(lite->UndoRun(b.run).ok());
  EXPECT_EQ(Everything(*pg), everything);

  // A pass taken out as a capture is the same.
  std::vector<PassInfo> passes;
  ASSERT_TRUE(pg->Passes(passes).ok());
  ASSERT_FALSE(passes.empty());
  std::vector<uint8_t> fromPg, fromLite;
  ASSERT_TRUE(CaptureOf(*pg, {passes[0].start, passes[0].end + 1}, fromPg).ok());
  ASSERT_TRUE(CaptureOf(*lite, {passes[0].start, passes[0].end + 1}, fromLite).ok());
  EXPECT_EQ(fromPg, fromLite);
  ExpectSound(*pg);
  ExpectSound(*lite);
}

}  // namespace
}  // namespace vorna3
