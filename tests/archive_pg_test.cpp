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
#include "support/loopback_server.h"
#include "support/pg_cluster.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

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

// Everything but the sources, which a station's archive names by file and
// the team archive by station.
std::string FramesAndSamples(Archive& a) {
  std::string text;
  for (const ChannelDef& c : kChannelTable) text += TrendText(a, c.number);
  EXPECT_TRUE(a.Frames(kWholeMission, [&](const StoredFrame& f) {
                 text += FormatUtcMillis(f.time) + " " + std::to_string(f.bytes.size()) + "\n";
                 return true;
               }).ok());
  std::vector<PassInfo> passes;
  EXPECT_TRUE(a.Passes(passes).ok());
  for (const PassInfo& p : passes)
    text += FormatUtcMillis(p.start) + ";" + FormatUtcMillis(p.end) + ";" +
            std::to_string(p.frames) + ";" + std::to_string(p.telemetryFrames) + "\n";
  return text;
}

void Append(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Makes a station's archive send again from its first frame, as after a
// kill between the team archive's commit and its own.
void ForgetWhatWasSent(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "UPDATE sent SET chunk=0", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Frames the team archive holds, and how many of them more than one run had.
struct TeamCounts {
  int64_t frames = -1, shared = -1;
};
TeamCounts CountFrames(const std::string& url) {
  PgDb db;
  ArchiveStatus st;
  TeamCounts c;
  EXPECT_TRUE(db.Connect(url, {}, st)) << st.message;
  const PgResult r = db.Exec(
      "SELECT (SELECT count(*) FROM vorna3.frame), (SELECT count(DISTINCT frame) FROM "
      "vorna3.frame_run)");
  EXPECT_TRUE(r.ok()) << r.Message();
  if (r.ok()) c = {r.Int(0, 0), r.Int(0, 1)};
  return c;
}

// Two stations heard one pass, each missing some frames, with clocks 2.5 s
// apart, and send it at the same moment over connections of their own in
// many small transactions: every frame is there once, those both heard with
// both as sources, whichever came first.
TEST_F(TeamArchiveTest, TwoStationsSendingOverlappingPassesAtOnceEndWithOneFrameEach) {
  const std::vector<fx::PassEvent> pass = PassAt(UtcMillisOf(2024, 5, 17, 9, 41, 23), 14);
  const auto heard = [&](int missEvery, UtcMillis clock) {
    std::vector<fx::PassEvent> out;
    for (size_t i = 0; i < pass.size(); ++i)
      if (i % static_cast<size_t>(missEvery) != 3) out.push_back(pass[i]);
    return Shifted(out, clock);
  };
  int64_t both = 0, either = 0;
  for (size_t i = 0; i < pass.size(); ++i) {
    both += i % 7 != 3 && i % 5 != 3;
    either += i % 7 != 3 || i % 5 != 3;
  }
  const std::string locals[] = {dir_.File("north.sqlite"), dir_.File("south.sqlite")};
  const std::string names[] = {"N0RTH", "S0UTH"};
  {
    auto north = Open(locals[0]);
    auto south = Open(locals[1]);
    Import(*north, dir_.Write("north.kss", fx::PassToKiss(heard(7, 0))));
    Import(*south, dir_.Write("south.kss", fx::PassToKiss(heard(5, 2500))));
  }
  std::barrier start(2);
  ArchiveStatus results[2];
  SendReport reports[2];
  std::vector<std::thread> stations;
  for (int s = 0; s < 2; ++s)
    stations.emplace_back([&, s] {
      ArchiveStatus st;
      auto local = OpenArchive(locals[s], {}, st);
      auto team = OpenArchive(Url(), {}, st);
      start.arrive_and_wait();
      if (!local || !team) {
        results[s] = st;
        return;
      }
      RunId run = 0;
      results[s] = SendWaiting(*local, *team, names[s], run, reports[s], {}, 20);
    });
  for (std::thread& t : stations) t.join();
  for (int s = 0; s < 2; ++s) {
    ASSERT_TRUE(results[s].ok()) << results[s].message;
    EXPECT_EQ(reports[s].waiting, 0u);
  }
  EXPECT_EQ(reports[0].sent + reports[1].sent, static_cast<uint64_t>(either + both));
  EXPECT_EQ(reports[0].added + reports[1].added, static_cast<uint64_t>(either));

  auto team = Open(Url());
  const TeamCounts counts = CountFrames(Url());
  EXPECT_EQ(counts.frames, either);
  EXPECT_EQ(counts.shared, both);
  std::vector<PassInfo> passes;
  ASSERT_TRUE(team->Passes(passes).ok());
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].frames, static_cast<uint64_t>(either));
  std::vector<std::string> sources = passes[0].sources;
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(sources, (std::vector<std::string>{"N0RTH", "S0UTH"}));
  ExpectSound(*team);

  // Sent again from the start (a station killed before it knew): nothing new.
  const std::string before = Everything(*team);
  ForgetWhatWasSent(locals[0]);
  auto local = Open(locals[0]);
  RunId run = 0;
  SendReport again;
  ASSERT_TRUE(SendWaiting(*local, *team, names[0], run, again).ok());
  EXPECT_EQ(again.sent, heard(7, 0).size());
  EXPECT_EQ(again.added, 0u);
  EXPECT_EQ(Everything(*team), before);
  ExpectSound(*team);
}

// A live pass goes into the station's archive as it arrives and from there
// to the team archive; the team server stops in the middle of it and starts
// again: the frames wait meanwhile, and every one arrives once.
TEST_F(TeamArchiveTest, AServerStoppedDuringALivePassGetsEveryFrameOnceWhenBack) {
  const std::string local = dir_.File("station.sqlite");
  const std::string capture = dir_.File("VORNA3_20240517_094123.kss");
  const std::vector<uint8_t> bytes =
      fx::PassToKiss(PassAt(UtcMillisOf(2024, 5, 17, 9, 41, 23), 14));
  ArchiveOptions options;
  options.busyTimeout = std::chrono::milliseconds(500);
  LiveArchiver archiver(local, options, "127.0.0.1:8001");
  TeamSender::Options send;
  send.local = local;
  send.team = Url();
  send.station = "N0CALL";
  send.archive = options;
  send.firstPause = std::chrono::milliseconds(100);
  send.longestPause = std::chrono::milliseconds(400);
  TeamSender sender(std::move(send));

  // A second's ticks until `done` holds (the event loop's once a second,
  // quicker).
  const auto tickUntil = [&](const std::function<bool(const TeamSender::State&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      sender.Tick();
      const TeamSender::State s = sender.Status();
      if (s.counted && done(s)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  const size_t pieces = 8;
  for (size_t k = 0; k < pieces; ++k) {
    const size_t from = bytes.size() * k / pieces, to = bytes.size() * (k + 1) / pieces;
    if (k == 2) {
      ASSERT_TRUE(cluster_->Stop());
    }
    Append(capture, {bytes.data() + from, to - from});
    archiver.Tick(capture, k + 1 < pieces);
    ASSERT_TRUE(archiver.Status().last.ok()) << archiver.Status().last.message;
    if (k >= 2 && k < 5) {
      // The server is away: what arrives waits in the station's archive.
      ASSERT_TRUE(tickUntil([](const TeamSender::State& s) {
        return s.last.fault == ArchiveFault::Unreachable && s.waiting > 0;
      })) << sender.StatusText();
      EXPECT_TRUE(sender.StatusText().starts_with("team archive unreachable: "))
          << sender.StatusText();
      continue;
    }
    if (k == 5) {
      ASSERT_TRUE(cluster_->Start());
    }
    ASSERT_TRUE(tickUntil([](const TeamSender::State& s) { return s.last.ok() && !s.waiting; }))
        << sender.StatusText();
    EXPECT_EQ(sender.StatusText(), "team archive: 0 waiting");
  }
  archiver.Finish();
  sender.Finish(kPatience);
  EXPECT_EQ(sender.Status().waiting, 0u) << sender.StatusText();

  auto station = Open(local);
  auto team = Open(Url());
  ArchiveSummary summary;
  ASSERT_TRUE(station->Summary(summary).ok());
  EXPECT_GT(summary.frames, 300u);
  EXPECT_EQ(FramesAndSamples(*team), FramesAndSamples(*station));
  EXPECT_EQ(CountFrames(Url()).frames, static_cast<int64_t>(summary.frames));
  EXPECT_EQ(PassesText(*team).substr(PassesText(*team).rfind(';')), ";N0CALL\n");
  ExpectSound(*team);
}

// A password in the URL is refused before anything is sent, and never
// repeated in a message.
TEST(TeamArchiveUrl, APasswordInTheUrlIsRefused) {
  TempDir dir;
  const std::string socket = "host=" + dir.Path();
  const std::string urls[] = {
      "postgresql://station:s3cret@/team?" + socket,
      "postgres://station:s3cret@localhost:5432/team",
      "postgresql://station@/team?" + socket + "&password=s3cret",
  };
  for (const std::string& url : urls) {
    ArchiveStatus st;
    EXPECT_FALSE(OpenArchive(url, {}, st)) << url;
    EXPECT_EQ(st.fault, ArchiveFault::Failed) << url;
    EXPECT_NE(st.message.find("takes it from ~/.pgpass"), std::string::npos) << st.message;
    EXPECT_EQ(st.message.find("s3cret"), std::string::npos) << st.message;
    for (const char* command : {"passes", "status"}) {
      const support::ProgramRun run = support::RunProgram(
          VORNA3_ARCHIVE_EXE, std::vector<std::string>{"--archive", url, command},
          support::RunOptions()
              .Env("HOME", dir.Path())
              .Env("XDG_CONFIG_HOME", dir.File("config"))
              .Env("XDG_DATA_HOME", dir.File("data")));
      EXPECT_EQ(run.status, 2) << run.err;
      EXPECT_NE(run.err.find("--archive: the team archive's URL holds a password"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
    }
  }
}

// A database that holds a newer archive, another program's tables, or
// nothing (when none is to be made) is refused and left as it is.
TEST_F(TeamArchiveTest, WhatIsNotAnArchiveOfThisVersionIsRefusedUnchanged) {
  {
    auto a = Open(Url());
    Import(*a, VORNA3_SAMPLES_DIR "/pass.kss");
  }
  const std::string passes = [&] {
    auto a = Open(Url());
    return PassesText(*a);
  }();
  ASSERT_EQ(cluster_->Sql("UPDATE vorna3.archive SET version = 99", "team"), 0);
  ASSERT_EQ(cluster_->Sql("CREATE DATABASE other"), 0);
  ASSERT_EQ(cluster_->Sql("CREATE SCHEMA vorna3; CREATE TABLE vorna3.frame(x int)", "other"), 0);
  ASSERT_EQ(cluster_->Sql("CREATE DATABASE empty"), 0);
  const struct {
    std::string url;
    bool create;
    ArchiveFault fault;
    const char* message;
  } cases[] = {
      {Url(), true, ArchiveFault::Newer, "was made by a newer version (99) of this program"},
      {cluster_->Url("other"), true, ArchiveFault::NotAnArchive,
       "is not an archive of this program (its schema vorna3 holds other tables)"},
      {cluster_->Url("empty"), false, ArchiveFault::Missing, "there is no archive in the database"},
  };
  for (const auto& c : cases) {
    ArchiveOptions options;
    options.create = c.create;
    ArchiveStatus st;
    EXPECT_FALSE(OpenArchive(c.url, options, st)) << c.url;
    EXPECT_EQ(st.fault, c.fault) << st.message;
    EXPECT_NE(st.message.find(c.message), std::string::npos) << st.message;
  }
  // Nothing was made or changed.
  EXPECT_EQ(cluster_->Sql("SELECT 1/(SELECT count(*) FROM vorna3.frame WHERE false)", "other"), 1);
  EXPECT_EQ(
      cluster_->Sql("SELECT 1/(1 - count(*)) FROM pg_namespace WHERE nspname = 'vorna3'", "empty"),
      0);
  ASSERT_EQ(cluster_->Sql("UPDATE vorna3.archive SET version = 1", "team"), 0);
  auto a = Open(Url());
  ASSERT_TRUE(a);
  EXPECT_EQ(PassesText(*a), passes);
}

// A station that may not make the extension btree_gist is told what the
// database administrator runs; once it is there, the archive is made.
TEST_F(TeamArchiveTest, WithoutBtreeGistTheAdministratorIsToldWhatToRun) {
  ASSERT_EQ(cluster_->Sql("CREATE ROLE station LOGIN"), 0);
  ASSERT_EQ(cluster_->Sql("CREATE DATABASE club"), 0);
  const std::string url = "postgresql://station@/club?host=" + cluster_->SocketDir();
  ArchiveStatus st;
  EXPECT_FALSE(OpenArchive(url, {}, st));
  EXPECT_EQ(st.fault, ArchiveFault::Failed);
  EXPECT_NE(st.message.find("needs the PostgreSQL extension btree_gist, which station may not "
                            "make (permission denied"),
            std::string::npos)
      << st.message;
  EXPECT_NE(
      st.message.find(
          "a database administrator runs  CREATE EXTENSION btree_gist;  in the database club"),
      std::string::npos)
      << st.message;
  ASSERT_EQ(cluster_->Sql("CREATE EXTENSION btree_gist", "club"), 0);
  ASSERT_EQ(cluster_->Sql("GRANT CREATE ON DATABASE club TO station", "club"), 0);
  auto a = Open(url);
  ASSERT_TRUE(a);
  Import(*a, VORNA3_SAMPLES_DIR "/pass.kss");
  ExpectSound(*a);
}

// The set-up README gives: a team role owning the database and its schema
// vorna3, a login per station in that role, btree_gist made by the
// administrator. The first station makes the tables, and every station
// writes them.
TEST_F(TeamArchiveTest, TheStationsOfATeamRoleShareItsArchive) {
  ASSERT_EQ(cluster_->Sql("CREATE ROLE vorna3_team NOLOGIN; CREATE ROLE n0rth LOGIN IN ROLE "
                          "vorna3_team; CREATE ROLE s0uth LOGIN IN ROLE vorna3_team"),
            0);
  ASSERT_EQ(cluster_->Sql("CREATE DATABASE club OWNER vorna3_team"), 0);
  ASSERT_EQ(cluster_->Sql("CREATE EXTENSION btree_gist; CREATE SCHEMA vorna3 AUTHORIZATION "
                          "vorna3_team",
                          "club"),
            0);
  const auto url = [&](const std::string& user) {
    return "postgresql://" + user + "@/club?host=" + cluster_->SocketDir();
  };
  const std::vector<fx::PassEvent> pass = PassAt(UtcMillisOf(2024, 5, 17, 9, 41, 23), 14);
  const std::vector<fx::PassEvent> first(pass.begin(), pass.begin() + 300);
  const std::vector<fx::PassEvent> rest(pass.begin() + 200, pass.end());
  auto north = Open(url("n0rth"));
  ASSERT_TRUE(north);
  Import(*north, dir_.Write("north.kss", fx::PassToKiss(first)));
  auto south = Open(url("s0uth"));
  ASSERT_TRUE(south);
  const AddCounts counts = Import(*south, dir_.Write("south.kss", fx::PassToKiss(rest)));
  EXPECT_EQ(counts.archived, 100u);
  EXPECT_EQ(PassesText(*north), PassesText(*south));
  EXPECT_NE(PassesText(*north).find(";north.kss,south.kss\n"), std::string::npos)
      << PassesText(*north);
  ExpectSound(*south);
}

// vorna3-archive status counts what waits for the team archive without
// asking its server; send sends it.
TEST_F(TeamArchiveTest, StatusSaysWhatWaitsAndSendSendsIt) {
  const std::string local = dir_.File("station.sqlite");
  std::filesystem::create_directories(dir_.File("config/vorna3"));
  dir_.Write("config/vorna3/conf.ini", "STATION=N0CALL\nARCHIVE_URL=" + Url() + "\n");
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--archive", local});
    return support::RunProgram(VORNA3_ARCHIVE_EXE, args,
                               support::RunOptions()
                                   .Env("HOME", dir_.Path())
                                   .Env("XDG_CONFIG_HOME", dir_.File("config"))
                                   .Env("XDG_DATA_HOME", dir_.File("data")));
  };
  ASSERT_EQ(run({"import", VORNA3_SAMPLES_DIR "/pass.kss"}).status, 0);
  const std::string head =
      "archive: " + local +
      "\npasses: 1\nframes: 439 (439 telemetry)\nsources: 1\nfirst: 2024-05-17T09:41:23.666Z\n"
      "last: 2024-05-17T09:55:22.178Z\nsize: ";
  const std::string waiting = "team archive: " + Url() + "\nwaiting: 439 frames\n";
  support::ProgramRun status = run({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.out.substr(0, head.size()), head);
  EXPECT_NE(status.out.find(waiting), std::string::npos) << status.out;

  ASSERT_TRUE(cluster_->Stop());
  const support::ProgramRun down = run({"send"});
  EXPECT_EQ(down.status, 1);
  EXPECT_NE(down.err.find(" cannot be reached: "), std::string::npos) << down.err;
  EXPECT_NE(run({"status"}).out.find("waiting: 439 frames"), std::string::npos);

  ASSERT_TRUE(cluster_->Start());
  const support::ProgramRun sent = run({"send"});
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.out,
            "sent 439 frames to " + Url() + " as N0CALL (439 new there)\nwaiting: 0 frames\n");
  EXPECT_NE(run({"status"}).out.find("waiting: 0 frames"), std::string::npos);
  const support::ProgramRun teamPasses = support::RunProgram(
      VORNA3_ARCHIVE_EXE, std::vector<std::string>{"--archive", Url(), "passes"});
  EXPECT_EQ(teamPasses.out, "2024-05-17T09:41:23.666Z;2024-05-17T09:55:22.178Z;439;439;N0CALL\n");
}

// vorna3-decode --archive postgresql://… keeps a live pass in the station's
// archive (ARCHIVE_PATH) and sends it from there, as the station STATION.
TEST_F(TeamArchiveTest, ALivePassOfVorna3DecodeGoesToTheStationsArchiveAndOn) {
  std::filesystem::create_directories(dir_.File("config/vorna3"));
  const std::string local = dir_.File("station.sqlite");
  dir_.Write("config/vorna3/conf.ini", "STATION=N0CALL\nARCHIVE_PATH=" + local + "\n");
  support::LoopbackServer server;
  const std::string target = "127.0.0.1:" + std::to_string(server.Port());
  support::RunningProgram decode(VORNA3_DECODE_EXE,
                                 std::vector<std::string>{"--connect", target, "--archive", Url()},
                                 support::RunOptions()
                                     .Env("HOME", dir_.Path())
                                     .Env("XDG_CONFIG_HOME", dir_.File("config"))
                                     .Env("XDG_DATA_HOME", dir_.File("data")));
  ASSERT_TRUE(decode.Started());
  ASSERT_TRUE(server.WaitForClient());
  fx::KissWriter w;
  const std::vector<fx::PassEvent> pass = fx::BuildPass();
  for (const fx::PassEvent& e : pass) w.Frame(0, e.frame);  // stamped on arrival
  const std::vector<uint8_t>& bytes = w.Bytes();
  const auto half = static_cast<long>(bytes.size() / 2);
  server.Send({bytes.begin(), bytes.begin() + half});
  // Sent while the pass goes on.
  ASSERT_TRUE(support::WaitFor(
      [&] {
        const support::ProgramRun r = support::RunProgram(
            VORNA3_ARCHIVE_EXE, std::vector<std::string>{"--archive", Url(), "passes"});
        return r.status == 0 && !r.out.empty();
      },
      10000));
  server.Send({bytes.begin() + half, bytes.end()});
  server.Client()->disconnectFromHost();
  const support::ProgramRun live = decode.Finish(20000);
  EXPECT_EQ(live.status, 0) << live.err;
  EXPECT_NE(live.err.find("vorna3-decode: team archive: 0 waiting\n"), std::string::npos)
      << live.err;

  auto station = Open(local);
  auto team = Open(Url());
  ASSERT_TRUE(station && team);
  EXPECT_EQ(FramesAndSamples(*team), FramesAndSamples(*station));
  EXPECT_EQ(PassesText(*station).substr(PassesText(*station).rfind(';')), ";" + target + "\n");
  EXPECT_EQ(PassesText(*team).substr(PassesText(*team).rfind(';')), ";N0CALL\n");
}

}  // namespace
}  // namespace vorna3
