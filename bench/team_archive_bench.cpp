// The team archive on PostgreSQL, in a throwaway cluster of its own on a
// Unix socket (tests/support/pg_cluster.h): 20 stations sending a pass each
// at once, each over its own connection, from its own archive (time to all
// committed, frames a second); and over a team archive of 10 million frames
// (10,000 passes of 1,000 frames, four a day over almost seven years, the
// passes archive_bench uses) a channel's trend cut into 2,000 buckets, the
// same channel at full resolution inside one pass, and the pass list.
//
//   team_archive_bench --benchmark_counters_tabular=true --benchmark_repetitions=5
//
// The 10-million-frame archive is built once per run, by importing its
// captures over two connections at once; VORNA3_BENCH_PASSES=1000 builds a
// smaller one for a quick look.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/importer.h"
#include "archive/team_sender.h"
#include "archive_queries.h"
#include "mission_captures.h"
#include "support/capture_builder.h"
#include "support/pg_cluster.h"

using namespace vorna3;
namespace fs = std::filesystem;
namespace fx = vorna3::fixture;

namespace {

constexpr int kStations = 20;
constexpr int kPassesPerCapture = 1000;
constexpr int kBuckets = 2000;
constexpr int kChannel = 197;

class Folder {
 public:
  Folder()
      : path_(fs::temp_directory_path() / ("vorna3-team-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

support::PgCluster& TheCluster() {
  static support::PgCluster cluster;
  if (!cluster.Ok()) {
    std::fprintf(stderr, "PostgreSQL: %s\n", cluster.Error().c_str());
    std::exit(1);
  }
  return cluster;
}

std::unique_ptr<Archive> Open(const std::string& location) {
  ArchiveStatus st;
  auto a = OpenArchive(location, {}, st);
  if (!a) std::fprintf(stderr, "archive: %s\n", st.message.c_str());
  return a;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Each station's archive holds the same pass as the station heard it: about
// one frame in ten missed (others for each station), its clock up to 1.5 s
// off.
const std::vector<std::string>& StationArchives() {
  static const std::vector<std::string> archives = [] {
    fx::PassOptions o;
    o.minutes = 14;
    const std::vector<fx::PassEvent> pass = fx::BuildPass(o);
    std::vector<std::string> out;
    for (int s = 0; s < kStations; ++s) {
      std::vector<fx::PassEvent> heard;
      for (size_t i = 0; i < pass.size(); ++i) {
        if ((i * 31 + static_cast<size_t>(s) * 17) % 10 == 0) continue;
        heard.push_back(pass[i]);
        heard.back().receivedMs += static_cast<uint64_t>(s * 150);
      }
      const std::string capture = TheFolder().File("station" + std::to_string(s) + ".kss");
      WriteFile(capture, fx::PassToKiss(heard));
      out.push_back(TheFolder().File("station" + std::to_string(s) + ".sqlite"));
      auto archive = Open(out.back());
      ImportReport report;
      ImportFile(*archive, capture, SourceKind::Capture, report);
    }
    return out;
  }();
  return archives;
}

void BM_TwentyStationsAtOnce(benchmark::State& state) {
  const std::vector<std::string>& locals = StationArchives();
  static int round = 0;  // every run of the benchmark, repetitions too
  uint64_t offered = 0, kept = 0;
  for (auto _ : state) {
    // A team archive of its own for each round, made before the clock runs.
    const std::string db = "stations" + std::to_string(round++);
    TheCluster().Sql("CREATE DATABASE " + db);
    const std::string url = TheCluster().Url(db);
    std::vector<std::unique_ptr<Archive>> teams, stations;
    for (int s = 0; s < kStations; ++s) {
      teams.push_back(Open(url));
      stations.push_back(Open(locals[s]));
    }
    std::barrier start(kStations + 1);
    std::vector<SendReport> reports(kStations);
    std::vector<ArchiveStatus> results(kStations);
    std::vector<std::thread> threads;
    for (int s = 0; s < kStations; ++s)
      threads.emplace_back([&, s] {
        start.arrive_and_wait();
        RunId run = 0;
        results[s] =
            SendWaiting(*stations[s], *teams[s], "STATION" + std::to_string(s), run, reports[s]);
      });
    start.arrive_and_wait();
    const auto t0 = std::chrono::steady_clock::now();
    for (std::thread& t : threads) t.join();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    offered = 0;
    for (int s = 0; s < kStations; ++s) {
      if (!results[s].ok()) state.SkipWithError(results[s].message.c_str());
      offered += reports[s].sent;
    }
    ArchiveSummary summary;
    teams[0]->Summary(summary);
    kept = summary.frames;
  }
  state.counters["frames_sent"] = static_cast<double>(offered);
  state.counters["frames_kept"] = static_cast<double>(kept);
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(offered) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TwentyStationsAtOnce)->Unit(benchmark::kMillisecond)->UseManualTime();

// The team archive of the whole mission, built once.
struct Mission {
  std::string url;
  int passes = 0;
  uint64_t captureBytes = 0;
  double buildSeconds = 0;
};

const Mission& TheMission() {
  static const Mission mission = [] {
    Mission m;
    const char* env = std::getenv("VORNA3_BENCH_PASSES");
    m.passes = env ? std::max(kPassesPerCapture, std::atoi(env)) : 10000;
    TheCluster().Sql("CREATE DATABASE mission");
    m.url = TheCluster().Url("mission");
    Open(m.url);  // the tables, made once
    std::vector<std::string> captures;
    std::mt19937 rng(7);
    for (int p = 0; p < m.passes; p += kPassesPerCapture) {
      captures.push_back(TheFolder().File("passes-" + std::to_string(p) + ".kss"));
      const std::vector<uint8_t> bytes = bench::PassCaptures(p, kPassesPerCapture, rng);
      m.captureBytes += bytes.size();
      WriteFile(captures.back(), bytes);
    }
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> importers;
    for (size_t k = 0; k < 2; ++k)
      importers.emplace_back([&, k] {
        auto archive = Open(m.url);
        for (size_t c = k; c < captures.size(); c += 2) {
          ImportReport report;
          const ArchiveStatus st = ImportFile(*archive, captures[c], SourceKind::Capture, report);
          if (!st.ok()) std::fprintf(stderr, "import: %s\n", st.message.c_str());
        }
      });
    for (std::thread& t : importers) t.join();
    m.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (const std::string& c : captures) fs::remove(c);
    return m;
  }();
  return mission;
}

void BM_TeamTrendBuckets(benchmark::State& state) {
  const Mission& m = TheMission();
  auto archive = Open(m.url);
  TimeSpan span;
  bool found = false;
  archive->SampleSpan(kChannel, kWholeMission, span, found);
  span.to += 1;
  std::vector<Bucket> buckets;
  for (auto _ : state) {
    const ArchiveStatus st = archive->Buckets(kChannel, span, kBuckets, buckets);
    if (!st.ok()) state.SkipWithError(st.message.c_str());
  }
  uint64_t samples = 0;
  for (const Bucket& b : buckets) samples += b.count;
  ArchiveSummary summary;
  archive->Summary(summary);
  state.counters["frames"] = static_cast<double>(summary.frames);
  state.counters["samples"] = static_cast<double>(samples);
  state.counters["size_ratio"] =
      static_cast<double>(summary.bytesOnDisk) / static_cast<double>(m.captureBytes);
  state.counters["build_frames_per_s"] =
      static_cast<double>(m.passes) * bench::kFramesPerPass / m.buildSeconds;
}
BENCHMARK(BM_TeamTrendBuckets)->Unit(benchmark::kMillisecond);

void BM_TeamTrendOnePass(benchmark::State& state) {
  bench::TimeOnePass(state, *Open(TheMission().url), kChannel);
}
BENCHMARK(BM_TeamTrendOnePass)->Unit(benchmark::kMillisecond);

void BM_TeamPassList(benchmark::State& state) {
  bench::TimePassList(state, *Open(TheMission().url));
}
BENCHMARK(BM_TeamPassList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
