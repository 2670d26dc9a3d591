// Live passes into the archive: a capture followed while it is written, and
// the archiver a window or vorna3-decode ticks once a second.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "archive/archive_time.h"
#include "archive/capture_follower.h"
#include "archive/importer.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"

namespace vorna3 {
namespace {

namespace fx = fixture;
namespace fs = std::filesystem;
using support::TempDir;

// A 12-minute pass starting at start, built from seed and returned as KISS capture bytes.
std::vector<uint8_t> Pass(UtcMillis start, uint32_t seed) {
  fx::PassOptions o;
  o.startMs = static_cast<uint64_t>(start);
  o.minutes = 12;
  o.seed = seed;
  return fx::PassToKiss(fx::BuildPass(o));
}

// Each call opens the file for appending, and the temporary stream closes at the end of the
// statement, so the bytes are on disk before the next poll reads them.
void Append(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::unique_ptr<Archive> OpenAt(const std::string& path) {
  ArchiveStatus st;
  ArchiveOptions options;
  // A short busy timeout makes a locked archive report Busy after 100 ms instead of blocking the
  // test.
  options.busyTimeout = std::chrono::milliseconds(100);
  auto a = OpenArchive(path, options, st);
  // A failed open is reported but not fatal here, so the returned pointer may be null.
  EXPECT_TRUE(a) << st.message;
  return a;
}

// Renders channel 197's samples over the whole mission as "time;value" lines, with std::to_string
// giving six decimals, so two archives can be compared as text.
std::string Trend(Archive& a) {
  std::string text;
  a.Samples(197, kWholeMission, [&](std::span<const TrendSample> piece) {
    for (const TrendSample& s : piece)
      text += FormatUtcMillis(s.time) + ";" + std::to_string(s.value) + "\n";
    return true;
  });
  return text;
}

// A lock another program holds on the archive.
class Lock {
 public:
  // Opens a separate connection, and BEGIN IMMEDIATE takes the write lock, so the archive's own
  // writes meet a busy database until this object is destroyed. ok_ records whether the lock was
  // taken.
  explicit Lock(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    ok_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Rolling back ends the transaction and releases the lock before the connection closes.
  ~Lock() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  bool ok_ = false;

 private:
  sqlite3* db_ = nullptr;
};

TEST(CaptureFollower, ArchivesAGrowingCaptureOnceWhateverTheArchiveDoes) {
  TempDir dir;
  std::vector<uint8_t> bytes = Pass(UtcMillisOf(2024, 5, 17, 9, 41, 23), 3);
  bytes.pop_back();  // the last frame is cut off by the end: still a frame
  const std::string capture = dir.File("VORNA3_20240517_094123.kss");
  const std::string path = dir.File("archive.sqlite");
  auto a = OpenAt(path);
  CaptureFollower follower(capture, "127.0.0.1:8001");
  // The capture file exists but is empty before the first poll.
  std::ofstream(capture).close();

  // Pieces cut anywhere, frames split between them; for a while the archive
  // is held by another program.
  size_t at = 0;
  int polls = 0;
  uint64_t busy = 0;
  while (at < bytes.size()) {
    // Pieces of 997 bytes do not line up with frames, so most polls see a frame cut in two.
    const size_t n = std::min<size_t>(bytes.size() - at, 997);
    Append(capture, {bytes.data() + at, n});
    at += n;
    ++polls;
    // Polls 5 through 8 run while the archive is locked and must report Busy. Their bytes must
    // still be archived by a later poll.
    if (polls >= 5 && polls < 9) {
      Lock lock(path);
      ASSERT_TRUE(lock.ok_);
      const ArchiveStatus st = follower.Poll(*a);
      EXPECT_EQ(st.fault, ArchiveFault::Busy) << st.message;
      ++busy;
      continue;
    }
    const ArchiveStatus st = follower.Poll(*a);
    ASSERT_TRUE(st.ok()) << st.message;
  }
  EXPECT_EQ(busy, 4u);
  // The follower is not complete until Finish has read the rest of the capture.
  EXPECT_FALSE(follower.Complete());
  ASSERT_TRUE(follower.Finish(*a).ok());
  EXPECT_TRUE(follower.Complete());

  // As an import of the whole capture gives it, once.
  auto whole = OpenAt(dir.File("whole.sqlite"));
  ImportReport report;
  ASSERT_TRUE(ImportFile(*whole, capture, SourceKind::Capture, report).ok());
  EXPECT_EQ(Trend(*a), Trend(*whole));
  // Equal frame counts show that no frame was archived twice across the busy polls.
  EXPECT_EQ(follower.FramesArchived(), report.counts.frames);
  ArchiveSummary summary;
  ASSERT_TRUE(a->Summary(summary).ok());
  EXPECT_EQ(summary.frames, report.counts.frames);
  std::vector<PassInfo> passes;
  ASSERT_TRUE(a->Passes(passes).ok());
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].sources, std::vector<std::string>{"127.0.0.1:8001"});
  CheckReport check;
  ASSERT_TRUE(a->Check(check).ok());
  EXPECT_TRUE(check.problems.empty());
}

TEST(LiveArchiver, EveryPassGoesInAndABusyArchiveIsCaughtUpWith) {
  TempDir dir;
  const std::string path = dir.File("archive.sqlite");
  const std::string first = dir.File("VORNA3_20240517_094123.kss");
  const std::string second = dir.File("VORNA3_20240517_112000.kss");
  const std::vector<uint8_t> one = Pass(UtcMillisOf(2024, 5, 17, 9, 41, 23), 3);
  const std::vector<uint8_t> two = Pass(UtcMillisOf(2024, 5, 17, 11, 20, 0), 5);
  { OpenAt(path); }  // made before it is locked
  ArchiveOptions options;
  options.busyTimeout = std::chrono::milliseconds(100);
  LiveArchiver archiver(path, options, "localhost:8001");

  archiver.Tick("", false);  // before the first pass: nothing to do
  EXPECT_TRUE(archiver.Status().last.ok());
  Append(first, {one.data(), one.size() / 2});
  archiver.Tick(first, true);
  // After the first half of the first pass, no capture is left waiting.
  EXPECT_TRUE(archiver.Status().waiting.empty());
  {
    // The rest of the pass, its end and the next pass while the archive is held.
    Lock lock(path);
    Append(first, {one.data() + one.size() / 2, one.size() - one.size() / 2});
    archiver.Tick(first, false);
    Append(second, {two.data(), two.size() / 3});
    archiver.Tick(second, true);
    // While the lock is held, the archiver reports Busy and keeps both captures waiting, in the
    // order they appeared.
    const LiveArchiver::State held = archiver.Status();
    EXPECT_EQ(held.last.fault, ArchiveFault::Busy);
    EXPECT_EQ(held.waiting, (std::vector<std::string>{first, second}));
  }
  // The rest of the second pass arrives only after the lock is released, and Finish must catch up
  // with both captures.
  Append(second, {two.data() + two.size() / 3, two.size() - two.size() / 3});
  archiver.Finish();
  const LiveArchiver::State done = archiver.Status();
  EXPECT_TRUE(done.last.ok()) << done.last.message;
  EXPECT_TRUE(done.waiting.empty());

  auto a = OpenAt(path);
  std::vector<PassInfo> passes;
  ASSERT_TRUE(a->Passes(passes).ok());
  ASSERT_EQ(passes.size(), 2u);
  auto b = OpenAt(dir.File("files.sqlite"));
  ImportReport r1, r2;
  ASSERT_TRUE(ImportFile(*b, first, SourceKind::Capture, r1).ok());
  ASSERT_TRUE(ImportFile(*b, second, SourceKind::Capture, r2).ok());
  // The frames archived live must equal what imports of the two finished files count, so the
  // catch-up neither drops nor repeats frames.
  EXPECT_EQ(done.framesArchived, r1.counts.frames + r2.counts.frames);
  EXPECT_EQ(passes[0].frames, r1.counts.frames);
  // Each live pass is tagged with the source name given to the archiver.
  EXPECT_EQ(passes[1].sources, std::vector<std::string>{"localhost:8001"});
  EXPECT_EQ(Trend(*a), Trend(*b));
}

}  // namespace
}  // namespace vorna3
