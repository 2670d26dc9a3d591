// The archive with its SQLite file: import as a load decodes, duplicates,
// passes, buckets, runs taken back, files that are not archives, the
// migration from version 1 and a busy archive.
#include "archive/archive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "archive/archive_time.h"
#include "archive/exact_sum.h"
#include "archive/importer.h"
#include "archive/pass_capture.h"
#include "decoding/channel_table.h"
#include "session/session.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"

namespace vorna3 {
namespace {

namespace fx = fixture;
namespace fs = std::filesystem;
using support::TempDir;

// Milliseconds in one minute; the gaps, shifts and spans below are multiples of it, so 25 *
// kMinute + 1 is 1500001 ms.
constexpr UtcMillis kMinute = 60000;

// Gives the file the same access and modification time t. Each is split into whole seconds and
// nanoseconds, so t = 5250 becomes {5, 250000000}. Frames the archive has to estimate take this
// time.
void SetModified(const std::string& path, UtcMillis t) {
  const timespec times[2] = {{t / 1000, (t % 1000) * 1000000}, {t / 1000, (t % 1000) * 1000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Builds the events of a synthetic pass that starts at start and lasts the given minutes. The seed
// is handed to the fixture, so two passes at the same time can still differ in content.
std::vector<fx::PassEvent> PassAt(UtcMillis start, int minutes, uint32_t seed = 3) {
  fx::PassOptions o;
  o.startMs = static_cast<uint64_t>(start);
  o.minutes = minutes;
  o.seed = seed;
  return fx::BuildPass(o);
}

// Each test gets its own temporary directory holding archive.sqlite. The helpers check every
// returned status and put its message in the failure output.
class ArchiveTest : public ::testing::Test {
 protected:
  std::string ArchivePath() const { return dir_.File("archive.sqlite"); }

  // Opens the fixture's archive file with the given options. When opening fails, the failure is
  // recorded with its message and the returned pointer is empty.
  std::unique_ptr<Archive> Open(ArchiveOptions options = {}) {
    ArchiveStatus st;
    auto a = OpenArchive(ArchivePath(), options, st);
    EXPECT_TRUE(a) << st.message;
    return a;
  }

  // Returns only the counts and drops the run id, so tests that later call UndoRun use ImportFile
  // directly.
  AddCounts Import(Archive& a, const std::string& path, SourceKind kind = SourceKind::Capture) {
    ImportReport report;
    const ArchiveStatus st = ImportFile(a, path, kind, report);
    EXPECT_TRUE(st.ok()) << st.message;
    return report.counts;
  }

  // The callback appends every piece it is handed and returns true for each one. The result is the
  // pieces joined in the order the archive delivers them.
  static std::vector<TrendSample> SamplesOf(Archive& a, int channel,
                                            TimeSpan span = kWholeMission) {
    std::vector<TrendSample> out;
    const ArchiveStatus st = a.Samples(channel, span, [&](std::span<const TrendSample> piece) {
      out.insert(out.end(), piece.begin(), piece.end());
      return true;
    });
    EXPECT_TRUE(st.ok()) << st.message;
    return out;
  }

  // Writes one line per pass as start;end;frames;telemetryFrames;sources, for example
  // 2024-05-17T09:00:00.000Z;2024-05-17T09:10:00.000Z;3;3;a.kss.
  static std::string PassesText(Archive& a) {
    std::vector<PassInfo> passes;
    const ArchiveStatus st = a.Passes(passes);
    EXPECT_TRUE(st.ok()) << st.message;
    std::string text;
    for (const PassInfo& p : passes) {
      text += FormatUtcMillis(p.start) + ";" + FormatUtcMillis(p.end) + ";" +
              std::to_string(p.frames) + ";" + std::to_string(p.telemetryFrames) + ";";
      // Joins the source names with commas, with no comma before the first name because the
      // separator for i == 0 is empty.
      for (size_t i = 0; i < p.sources.size(); ++i) text += (i ? "," : "") + p.sources[i];
      text += "\n";
    }
    return text;
  }

  // Runs the archive's own consistency check and lists every problem it reports in the failure
  // message.
  static void ExpectSound(Archive& a) {
    CheckReport report;
    const ArchiveStatus st = a.Check(report);
    ASSERT_TRUE(st.ok()) << st.message;
    std::string problems;
    for (const std::string& p : report.problems) problems += p + "\n";
    EXPECT_TRUE(report.problems.empty()) << problems;
  }

  // Every channel's samples.
  static std::string SamplesText(Archive& a) {
    std::string text;
    char value[32];
    // Writes one line per sample as channel;time;value for every channel in the table, in the
    // order the archive returns them.
    for (const ChannelDef& c : kChannelTable)
      for (const TrendSample& s : SamplesOf(a, c.number)) {
        // to_chars with no format gives the shortest text that reads back as the same double, so
        // two archives with equal text hold equal values. 32 characters are more than any double
        // needs.
        const auto r = std::to_chars(value, value + sizeof value, s.value);
        text += std::to_string(c.number) + ";" + FormatUtcMillis(s.time) + ";" +
                std::string(value, r.ptr) + "\n";
      }
    return text;
  }
  // Samples and passes, for comparing two archives.
  static std::string Everything(Archive& a) { return SamplesText(a) + PassesText(a); }

  // The temporary directory is per test, so archives and captures never carry over between tests.
  TempDir dir_;
};

// The values and times a load gives every sample, frame by frame; times from
// the timestamp frames, the server log lines or the file's modification time.
void ExpectSameAsLoad(Archive& a, const std::string& path, SourceKind kind, UtcMillis modified) {
  // Decodes the file the way the program loads it, so every channel's store can be compared with
  // what the archive kept.
  Session s;
  // The chooser always offers exactly this one path, so the open routine reads just the file under
  // test.
  const FileChooser choose = [&] { return std::optional(std::vector{path}); };
  (kind == SourceKind::ServerLog ? OpenServerlog(s, choose) : OpenKissfile(s, choose));
  const ChannelStore& store = s.decoder.Store();
  for (const ChannelDef& c : kChannelTable) {
    std::vector<TrendSample> samples;
    ASSERT_TRUE(a.Samples(c.number, kWholeMission, [&](std::span<const TrendSample> piece) {
                   samples.insert(samples.end(), piece.begin(), piece.end());
                   return true;
                 }).ok());
    // The archive must hold as many samples of each channel as the load decoded, not just the same
    // values.
    ASSERT_EQ(samples.size(), static_cast<size_t>(store.Count(c.number))) << c.name;
    // The archive keeps samples in time order: sort the load's the same way.
    std::vector<TrendSample> loaded;
    // The store counts samples from 1, so k runs from 1 to Count inclusive.
    for (int k = 1; k <= store.Count(c.number); ++k) {
      const std::string text = store.Time(c.number, k).String();
      // A reception text that does not parse falls back to the file's modification time, which is
      // the time the archive gives estimated frames.
      const std::optional<UtcMillis> t = ParseReceptionText(text);
      loaded.push_back({t ? *t : modified, store.Value(c.number, k)});
    }
    // A stable sort keeps samples with equal times in the order the load gave them, which the
    // pairwise value check below relies on.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const TrendSample& x, const TrendSample& y) { return x.time < y.time; });
    for (size_t k = 0; k < loaded.size(); ++k) {
      // Times are compared in whole seconds, since a reception text may carry no milliseconds:
      // 09:41:23.417 and 09:41:23.000 both give the same second.
      EXPECT_EQ(samples[k].time / 1000, loaded[k].time / 1000) << c.name << " " << k;
      EXPECT_EQ(samples[k].value, loaded[k].value) << c.name << " " << k;
    }
  }
}

TEST_F(ArchiveTest, ImportKeepsWhatALoadDecodes) {
  const UtcMillis modified = UtcMillisOf(2024, 6, 1, 12, 0, 0, 250);
  const std::vector<uint8_t> eps =
      fx::TelemetryFrame(1, 46, 240, fx::EpsPower{150, 900, 800}.Fields());
  const std::vector<uint8_t> eps2 =
      fx::TelemetryFrame(2, 46, 240, fx::EpsPower{151, 901, 801}.Fields());
  fx::KissWriter w;
  w.Frame(0, eps);  // before any timestamp: the file's time, estimated
  w.TimestampMs(UtcMillisOf(2024, 5, 17, 9, 41, 23, 417));
  w.Frame(0, eps2);
  // Shorter than its fields: the rest is read from the frame before.
  w.Frame(0, std::vector<uint8_t>(eps.begin(), eps.begin() + 19));
  w.TimestampText("2024-05-17 09:41:30");
  w.Frame(0, fx::TelemetryFrame(3, 33, 240, fx::StrxStatus{-90, -1000, 37, 0xDBC0}.Fields()));
  w.Frame(0x10, std::vector<uint8_t>(20, 0x55));  // not telemetry, on another port
  w.TimestampText("not a time at all!!");
  w.Frame(0, fx::TelemetryFrame(4, 5, 1, fx::ObcHousekeeping{}.Fields()));
  const std::string capture = dir_.Write("mixed.kss", w.Bytes());
  // Fixes the time that frames before any timestamp, or after an unreadable one, are given.
  SetModified(capture, modified);

  auto a = Open();
  const AddCounts counts = Import(*a, capture);
  EXPECT_EQ(counts.frames, 6u);
  EXPECT_EQ(counts.telemetryFrames, 5u);
  EXPECT_EQ(counts.added, 6u);
  // Six frames are written and five are telemetry, because the port 0x10 frame is not. Two are
  // estimated: the first frame comes before any timestamp and the last follows the unreadable one.
  EXPECT_EQ(counts.estimated, 2u);
  ExpectSameAsLoad(*a, capture, SourceKind::Capture, modified);

  // A server log with a short line, read on top of an empty buffer.
  fx::ServerLogWriter log;
  // The first line is complete, the second is cut to 20 bytes, and the third has an unreadable
  // time, which makes it the one estimated frame counted below.
  log.Line("2024-05-18 10:00:00", eps2);
  log.Line("2024-05-18 10:00:01", std::vector<uint8_t>(eps.begin(), eps.begin() + 20));
  log.Line("2024-05-18 10:00:0x", eps);
  const std::string serverLog = dir_.Write("short.log", log.Text());
  SetModified(serverLog, modified + kMinute * 60 * 24);
  // A separate archive holds only the log, so its samples can be compared with a load of the log
  // alone.
  TempDir other;
  ArchiveStatus st;
  auto b = OpenArchive(other.File("b.sqlite"), {}, st);
  ASSERT_TRUE(b) << st.message;
  EXPECT_EQ(Import(*b, serverLog, SourceKind::ServerLog).estimated, 1u);
  ExpectSameAsLoad(*b, serverLog, SourceKind::ServerLog, modified + kMinute * 60 * 24);
  ExpectSound(*a);
  ExpectSound(*b);
}

TEST_F(ArchiveTest, TheSameFrameTwiceIsOneFrameWithEverySource) {
  const std::vector<fx::PassEvent> pass = PassAt(UtcMillisOf(2024, 5, 17, 9, 41, 23), 10);
  const std::string capture = dir_.Write("pass.kss", fx::PassToKiss(pass));
  auto a = Open();
  const AddCounts first = Import(*a, capture);
  // Each event of the synthetic pass is one frame, so a first import adds all of them.
  ASSERT_EQ(first.added, pass.size());
  const std::string before = SamplesText(*a);

  // The same file again, a copy, and the server log of the same pass: nothing new.
  EXPECT_EQ(Import(*a, capture).added, 0u);
  // The same frames under another file name are still duplicates, yet the name is added to the
  // pass's sources.
  EXPECT_EQ(Import(*a, dir_.Write("copy.kss", fx::PassToKiss(pass))).added, 0u);
  const AddCounts log =
      Import(*a, dir_.Write("pass.log", fx::PassToServerLog(pass)), SourceKind::ServerLog);
  EXPECT_EQ(log.added, 0u);
  // Every log line matched a frame already kept, so nothing is added while all of them are
  // archived.
  EXPECT_EQ(log.archived, pass.size());
  std::vector<PassInfo> passes;
  ASSERT_TRUE(a->Passes(passes).ok());
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].frames, pass.size());
  // Sources are listed in the order they were imported, and pass.kss appears once although it was
  // imported twice.
  EXPECT_EQ(passes[0].sources, (std::vector<std::string>{"pass.kss", "copy.kss", "pass.log"}));
  EXPECT_EQ(SamplesText(*a), before);

  // Another station heard it with its clock off: less than 60 s is the same frame.
  const struct {
    UtcMillis shift;
    uint64_t added;
  } stations[] = {{59999, 0}, {-59999, 0}, {60000, pass.size()}};
  int n = 0;
  for (const auto& s : stations) {
    std::vector<fx::PassEvent> shifted = pass;
    for (fx::PassEvent& e : shifted)
      e.receivedMs = static_cast<uint64_t>(static_cast<UtcMillis>(e.receivedMs) + s.shift);
    // A fresh archive for each shift, so frames from an earlier shifted import cannot be matched
    // against.
    TempDir fresh;
    ArchiveStatus st;
    auto b = OpenArchive(fresh.File("b.sqlite"), {}, st);
    ASSERT_TRUE(b);
    Import(*b, capture);
    EXPECT_EQ(
        Import(*b, dir_.Write("station" + std::to_string(n++) + ".kss", fx::PassToKiss(shifted)))
            .added,
        s.added)
        << s.shift;
    ExpectSound(*b);
  }
  ExpectSound(*a);
}

// A pass taken out of the archive as a capture is the capture it came from
// (one made with a timestamp frame before every frame).
TEST_F(ArchiveTest, APassComesBackAsItsCapture) {
  auto a = Open();
  // The sample capture has a timestamp before every frame, which is the form CaptureOf writes
  // back.
  Import(*a, VORNA3_SAMPLES_DIR "/pass.kss");
  // A second pass on the following day, so CaptureOf has to pick out only the first.
  Import(*a, dir_.Write("later.kss", fx::PassToKiss(PassAt(UtcMillisOf(2024, 5, 18, 0, 0, 0), 5))));
  std::vector<PassInfo> passes;
  ASSERT_TRUE(a->Passes(passes).ok());
  ASSERT_EQ(passes.size(), 2u);
  std::vector<uint8_t> kiss;
  // Spans are half-open, so end + 1 includes the frame at the pass's last time; the SampleSpan
  // check below shows to is excluded.
  ASSERT_TRUE(CaptureOf(*a, {passes[0].start, passes[0].end + 1}, kiss).ok());
  const std::string original = support::ReadFile(VORNA3_SAMPLES_DIR "/pass.kss");
  const std::string back(kiss.begin(), kiss.end());
  ASSERT_EQ(back.size(), original.size());
  // mismatch finds the first differing byte, and the failure prints its offset.
  const auto differ = std::mismatch(back.begin(), back.end(), original.begin());
  EXPECT_EQ(differ.first, back.end()) << "from byte " << differ.first - back.begin();
}

TEST_F(ArchiveTest, PassesAreRunsWithoutALongerGapThanThePassGap) {
  const UtcMillis t0 = UtcMillisOf(2024, 5, 17, 9, 0, 0);
  // Frames at given times after t0, one capture each.
  const auto capture = [&](const std::string& name, std::vector<UtcMillis> after) {
    fx::KissWriter w;
    uint8_t counter = 0;
    for (const UtcMillis ms : after) {
      w.TimestampMs(static_cast<uint64_t>(t0 + ms));
      w.Frame(0, fx::TelemetryFrame(counter++, 46, 240, fx::EpsPower{150, 900, 800}.Fields()));
    }
    return dir_.Write(name, w.Bytes());
  };
  const UtcMillis m = kMinute;
  auto a = Open();
  // With gaps of 20 and 30 minutes between them, these three captures stay three passes.
  Import(*a, capture("a.kss", {0, 5 * m, 10 * m}));
  Import(*a, capture("c.kss", {30 * m, 35 * m, 40 * m}));
  Import(*a, capture("e.kss", {70 * m}));
  EXPECT_EQ(PassesText(*a),
            "2024-05-17T09:00:00.000Z;2024-05-17T09:10:00.000Z;3;3;a.kss\n"
            "2024-05-17T09:30:00.000Z;2024-05-17T09:40:00.000Z;3;3;c.kss\n"
            "2024-05-17T10:10:00.000Z;2024-05-17T10:10:00.000Z;1;1;e.kss\n");
  // Exactly 15 minutes from the passes on both sides: it joins them.
  Import(*a, capture("d.kss", {55 * m}));
  // 15 minutes and a millisecond after one pass, 5 before the next.
  Import(*a, capture("b.kss", {25 * m + 1}));
  // Both of the new frames join c and e: c's 3, e's 1, d's 1 and b's 1 make 6 frames.
  EXPECT_EQ(PassesText(*a),
            "2024-05-17T09:00:00.000Z;2024-05-17T09:10:00.000Z;3;3;a.kss\n"
            "2024-05-17T09:25:00.001Z;2024-05-17T10:10:00.000Z;6;6;c.kss,e.kss,d.kss,b.kss\n");
  // At 09:17:30 the frame is 7.5 minutes after a's end and 7.5 minutes less a millisecond before
  // b, so all ten frames become one pass.
  Import(*a, capture("f.kss", {17 * m + 30000}));
  EXPECT_EQ(PassesText(*a),
            "2024-05-17T09:00:00.000Z;2024-05-17T10:10:00.000Z;10;10;"
            "a.kss,c.kss,e.kss,d.kss,b.kss,f.kss\n");
  ExpectSound(*a);

  // Another pass gap cuts the passes anew.
  a.reset();
  ArchiveOptions fiveMinutes;
  fiveMinutes.passGap = std::chrono::minutes(5);
  a = Open(fiveMinutes);
  // With a 5-minute gap, f is 7.5 minutes from each neighbour and stays alone. b joins c, which is
  // 5 minutes less a millisecond away, while d and e are 15 minutes from anything.
  EXPECT_EQ(PassesText(*a),
            "2024-05-17T09:00:00.000Z;2024-05-17T09:10:00.000Z;3;3;a.kss\n"
            "2024-05-17T09:17:30.000Z;2024-05-17T09:17:30.000Z;1;1;f.kss\n"
            "2024-05-17T09:25:00.001Z;2024-05-17T09:40:00.000Z;4;4;c.kss,b.kss\n"
            "2024-05-17T09:55:00.000Z;2024-05-17T09:55:00.000Z;1;1;d.kss\n"
            "2024-05-17T10:10:00.000Z;2024-05-17T10:10:00.000Z;1;1;e.kss\n");
  ExpectSound(*a);
}

// Buckets against the samples themselves, for spans that start and end
// inside passes, buckets narrower than a slot and wider than the coarsest
// tile.
TEST_F(ArchiveTest, BucketsEqualAPlainComputationOverTheSamples) {
  auto a = Open();
  const UtcMillis day = 24 * 60 * kMinute;
  const UtcMillis start = UtcMillisOf(2024, 1, 1, 3, 0, 0);
  for (int p = 0; p < 12; ++p) {
    // Passes of 12 minutes, a few a day, now and then weeks apart.
    const UtcMillis at = start + p * day / 3 + (p % 4 == 3 ? 40 * day : 0) * (p / 4);
    std::string name = "p";
    name += std::to_string(p);
    name += ".kss";
    Import(*a, dir_.Write(name, fx::PassToKiss(PassAt(at, 12, static_cast<uint32_t>(p + 1)))));
  }
  // Channel 197 must have more than 500 samples, so the buckets hold many samples each.
  const std::vector<TrendSample> all = SamplesOf(*a, 197);
  ASSERT_GT(all.size(), 500u);
  const UtcMillis first = all.front().time, last = all.back().time;
  const struct {
    UtcMillis from, to;
    int count;
  } cases[] = {
      {first, last + 1, 1},
      {first, last + 1, 7},
      {first, last + 1, 2000},
      {first, last + 1, 100000},                      // narrower than a slot
      {first + 5 * kMinute, last - 3 * kMinute, 13},  // edges inside passes
      {first + 61 * 1000, first + 11 * kMinute + 7, 5},
      {0, kLatestTime + 1, 3},    // wider than the coarsest tile
      {last + 1, last + day, 4},  // nothing there
  };
  for (const auto& c : cases) {
    std::vector<Bucket> buckets;
    ASSERT_TRUE(a->Buckets(197, {c.from, c.to}, c.count, buckets).ok());
    ASSERT_EQ(buckets.size(), static_cast<size_t>(c.count));
    size_t k = 0;
    for (int i = 0; i < c.count; ++i) {
      const Bucket& b = buckets[i];
      // Bucket i starts at from + (to - from) * i / count, for example 0, 3 and 6 for from 0, to
      // 10, count 3. The product is taken in 128 bits because the whole-mission span times i would
      // overflow 64 bits.
      const UtcMillis bStart =
          c.from + static_cast<UtcMillis>(static_cast<__int128>(c.to - c.from) * i / c.count);
      ASSERT_EQ(b.start, bStart);
      std::vector<double> in;
      while (k < all.size() && all[k].time < c.from) ++k;
      while (k < all.size() && all[k].time < b.end) in.push_back(all[k++].value);
      ASSERT_EQ(b.count, in.size()) << i << " of " << c.count;
      if (in.empty()) continue;
      EXPECT_EQ(b.min, *std::min_element(in.begin(), in.end()));
      EXPECT_EQ(b.max, *std::max_element(in.begin(), in.end()));
      long double plain = 0;
      for (const double v : in) plain += v;
      // A long double sum only comes close. The exact sum requires the mean to equal the correctly
      // rounded total divided by the count, bit for bit.
      EXPECT_DOUBLE_EQ(b.mean, static_cast<double>(plain / static_cast<long double>(in.size())));
      ExactSum exact;
      for (const double v : in) exact.Add(v);
      EXPECT_EQ(b.mean, exact.Value() / static_cast<double>(in.size()));
    }
  }
  TimeSpan span;
  bool found = false;
  // The span is half-open and starts one millisecond after the first sample, so the samples found
  // run from the second to the one before the last.
  ASSERT_TRUE(a->SampleSpan(197, {first + 1, last}, span, found).ok());
  ASSERT_TRUE(found);
  EXPECT_EQ(span.from, all[1].time);
  EXPECT_EQ(span.to, all[all.size() - 2].time);
}

TEST_F(ArchiveTest, AnUndoneRunLeavesTheArchiveAsItWas) {
  const std::vector<fx::PassEvent> one = PassAt(UtcMillisOf(2024, 5, 17, 9, 41, 23), 10);
  const std::vector<fx::PassEvent> two = PassAt(UtcMillisOf(2024, 5, 17, 11, 20, 0), 10, 9);
  std::vector<fx::PassEvent> both = one;
  both.insert(both.end(), two.begin(), two.end());
  const std::string first = dir_.Write("one.kss", fx::PassToKiss(one));
  // The log repeats pass one and adds pass two, so undoing the log run must leave pass one with
  // its capture.
  const std::string log = dir_.Write("both.log", fx::PassToServerLog(both));

  auto a = Open();
  Import(*a, first);
  // Snapshot of samples and passes, compared as text after the undo.
  const std::string before = Everything(*a);
  ArchiveSummary summary;
  ASSERT_TRUE(a->Summary(summary).ok());

  // The log adds a pass and has the first too; undone, neither stays with it.
  ImportReport report;
  ASSERT_TRUE(ImportFile(*a, log, SourceKind::ServerLog, report).ok());
  // Only the second pass is new, since the first pass's frames from the log are duplicates.
  EXPECT_EQ(report.counts.added, two.size());
  EXPECT_NE(Everything(*a), before);
  std::vector<SourceProgress> sources;
  ASSERT_TRUE(a->Sources(sources).ok());
  ASSERT_EQ(sources.size(), 2u);
  ASSERT_TRUE(a->UndoRun(report.run).ok());
  EXPECT_EQ(Everything(*a), before);
  ASSERT_TRUE(a->Sources(sources).ok());
  EXPECT_EQ(sources.size(), 1u);
  ArchiveSummary after;
  ASSERT_TRUE(a->Summary(after).ok());
  EXPECT_EQ(after.frames, summary.frames);
  ExpectSound(*a);

  // Undone, a run whose frames another source also had leaves them to it.
  TempDir other;
  ArchiveStatus st;
  auto b = OpenArchive(other.File("b.sqlite"), {}, st);
  ASSERT_TRUE(b);
  ImportReport firstImport;
  ASSERT_TRUE(ImportFile(*b, first, SourceKind::Capture, firstImport).ok());
  ASSERT_TRUE(ImportFile(*b, log, SourceKind::ServerLog, report).ok());
  ASSERT_TRUE(b->UndoRun(firstImport.run).ok());
  // Moving b into a closes the first archive; the checks below apply to b.
  a = std::move(b);
  std::vector<PassInfo> passes;
  ASSERT_TRUE(a->Passes(passes).ok());
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].frames, one.size());
  EXPECT_EQ(passes[0].sources, std::vector<std::string>{"both.log"});
  EXPECT_EQ(passes[1].sources, std::vector<std::string>{"both.log"});
  ExpectSound(*a);
}

TEST_F(ArchiveTest, ACancelledImportTakesBackItsFile) {
  // More frames than one batch, so that some are committed before the cancel.
  fx::KissWriter w;
  const UtcMillis t0 = UtcMillisOf(2024, 5, 17, 9, 0, 0);
  // 70000 frames 700 ms apart, each with its own timestamp; the counter byte wraps every 256
  // frames and the first EPS field cycles through 0 to 299.
  for (int i = 0; i < 70000; ++i) {
    w.TimestampMs(static_cast<uint64_t>(t0 + i * 700));
    w.Frame(0, fx::TelemetryFrame(static_cast<uint8_t>(i), 46, 240,
                                  fx::EpsPower{static_cast<int16_t>(i % 300), 900, 800}.Fields()));
  }
  auto a = Open();
  // An earlier pass makes the snapshot non-empty, so the cancel must remove only the big file's
  // frames.
  Import(*a, dir_.Write("first.kss", fx::PassToKiss(PassAt(t0 - 30 * kMinute, 5))));
  const std::string before = Everything(*a);
  class CancelAfterFirstBatch : public ImportProgress {
   public:
    // Says cancelled on the first question, so asked_ == 1 below shows the importer asked once and
    // stopped.
    bool Cancelled() override { return ++asked_ >= 1; }
    int asked_ = 0;
  } cancel;
  ImportReport report;
  // A cancelled import still returns an ok status; the cancel shows in report.cancelled.
  ASSERT_TRUE(
      ImportFile(*a, dir_.Write("big.kss", w.Bytes()), SourceKind::Capture, report, &cancel).ok());
  EXPECT_TRUE(report.cancelled);
  EXPECT_EQ(cancel.asked_, 1);
  EXPECT_EQ(Everything(*a), before);
  std::vector<SourceProgress> sources;
  ASSERT_TRUE(a->Sources(sources).ok());
  // The cancelled file leaves no source behind, only the first capture's.
  EXPECT_EQ(sources.size(), 1u);
  ExpectSound(*a);
}

TEST_F(ArchiveTest, WhatIsNotAnArchiveIsRefusedUnchanged) {
  // An archive of a newer version.
  const std::string newer = dir_.File("newer.sqlite");
  {
    ArchiveStatus st;
    auto a = OpenArchive(newer, {}, st);
    ASSERT_TRUE(a);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
  // Sets user_version to a number beyond what this program writes, so the file looks like one from
  // a newer version.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // A database of another program.
  const std::string foreign = dir_.File("other.db");
  ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  // A damaged one: the header of an archive, then nothing.
  const std::string damaged = dir_.File("damaged.sqlite");
  {
    ArchiveStatus st;
    auto a = OpenArchive(damaged, {}, st);
    ASSERT_TRUE(a);
    Import(*a, dir_.Write("p.kss", fx::PassToKiss(PassAt(UtcMillisOf(2024, 5, 17, 9, 0, 0), 5))));
  }
  // Truncating to 3000 bytes keeps the start of the file and drops the rest.
  fs::resize_file(damaged, 3000);

  const struct {
    std::string path;
    ArchiveFault fault;
    const char* message;
  } cases[] = {
      {dir_.Write("notes.txt", "VORNA-3 passes, written by hand\n"), ArchiveFault::NotAnArchive,
       "is not an archive of this program (not a database)"},
      {foreign, ArchiveFault::NotAnArchive,
       "is not an archive of this program (a database of another program)"},
      {newer, ArchiveFault::Newer, "was made by a newer version (99) of this program"},
      {damaged, ArchiveFault::Corrupt, "is damaged"},
      {dir_.File("none.sqlite"), ArchiveFault::Missing, "there is no archive at"},
  };
  for (const auto& c : cases) {
    const bool existed = fs::exists(c.path);
    const std::string bytes = existed ? support::ReadFile(c.path) : std::string();
    ArchiveOptions options;
    // Creation is allowed in every case except the missing file, so even an open that could create
    // must refuse the other files.
    options.create = c.fault != ArchiveFault::Missing;
    ArchiveStatus st;
    EXPECT_FALSE(OpenArchive(c.path, options, st)) << c.path;
    EXPECT_EQ(st.fault, c.fault) << c.path << ": " << st.message;
    EXPECT_NE(st.message.find(c.message), std::string::npos) << st.message;
    // A refused open must not create the file, change its bytes, or leave a -wal file beside it.
    EXPECT_EQ(fs::exists(c.path), existed);
    if (existed) {
      EXPECT_EQ(support::ReadFile(c.path), bytes) << c.path;
    }
    EXPECT_FALSE(fs::exists(c.path + "-wal")) << c.path;
  }
}

// An archive written by version 1 (samples/pass.kss and pass.log imported):
// brought up to date, it gives what a new archive of the same files gives.
TEST_F(ArchiveTest, AVersion1ArchiveIsBroughtUpToDate) {
  const std::string old = dir_.File("v1.sqlite");
  // Works on a copy, so the stored version-1 file stays unchanged for later runs.
  fs::copy_file(VORNA3_TEST_DATA_DIR "/archive-v1.sqlite", old);
  ArchiveStatus st;
  auto migrated = OpenArchive(old, {}, st);
  ASSERT_TRUE(migrated) << st.message;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(old.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  // The migrated file must carry user_version 2.
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 2);
  sqlite3_finalize(s);
  sqlite3_close(db);

  auto fresh = Open();
  Import(*fresh, VORNA3_SAMPLES_DIR "/pass.kss");
  Import(*fresh, VORNA3_SAMPLES_DIR "/pass.log", SourceKind::ServerLog);
  EXPECT_EQ(Everything(*migrated), Everything(*fresh));
  // Bucket counts and means at three resolutions must match a fresh archive of the same files
  // exactly.
  for (const int count : {1, 10, 1000}) {
    std::vector<Bucket> a, b;
    ASSERT_TRUE(migrated->Buckets(197, kWholeMission, count, a).ok());
    ASSERT_TRUE(fresh->Buckets(197, kWholeMission, count, b).ok());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].count, b[i].count);
      EXPECT_EQ(a[i].mean, b[i].mean);
    }
  }
  ExpectSound(*migrated);
}

TEST_F(ArchiveTest, ABusyArchiveSaysSoAndLosesNothing) {
  const std::string capture =
      dir_.Write("pass.kss", fx::PassToKiss(PassAt(UtcMillisOf(2024, 5, 17, 9, 0, 0), 10)));
  ArchiveOptions quick;
  // A short busy timeout, so the refused import returns well within the 2-second bound checked
  // below.
  quick.busyTimeout = std::chrono::milliseconds(200);
  auto a = Open(quick);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(ArchivePath().c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE on another connection takes the write lock and holds it until the ROLLBACK
  // below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  ImportReport report;
  const auto t0 = std::chrono::steady_clock::now();
  const ArchiveStatus st = ImportFile(*a, capture, SourceKind::Capture, report);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_EQ(st.fault, ArchiveFault::Busy);
  EXPECT_NE(st.message.find("is busy: another program has held it for more than"),
            std::string::npos)
      << st.message;
  // Readers are not held up by a writer.
  EXPECT_EQ(PassesText(*a), "");
  // With the lock released, the same capture imports in full and forms one pass.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  const AddCounts counts = Import(*a, capture);
  EXPECT_GT(counts.frames, 0u);
  EXPECT_EQ(counts.added, counts.frames);
  ArchiveSummary summary;
  ASSERT_TRUE(a->Summary(summary).ok());
  EXPECT_EQ(summary.passes, 1u);
  ExpectSound(*a);
}

}  // namespace
}  // namespace vorna3
