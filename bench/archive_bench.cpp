// The mission archive: import of the telemetry-dense 50 MB capture, a
// channel's trend over an archive of 10 million frames (10,000 passes of
// 1,000 frames, four a day over almost seven years) cut into 2,000 buckets,
// the same channel at full resolution inside one pass, the pass list, and
// the archive's size against the captures it holds.
//
//   archive_bench --benchmark_counters_tabular=true --benchmark_repetitions=5
//
// The 10-million-frame archive is built once per run (by importing its
// captures, ten of about 38 MB) in a temporary folder, and removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/importer.h"
#include "archive_queries.h"
#include "mission_captures.h"
#include "support/capture_builder.h"

using namespace vorna3;
namespace fs = std::filesystem;
namespace fx = vorna3::fixture;

namespace {

// 50 << 20 bytes, 52,428,800.
constexpr size_t kDenseBytes = 50u << 20;
constexpr int kPasses = 10000;
using bench::kFramesPerPass;
using bench::PassCaptures;
// Ten captures of 1,000 passes each make the 10,000 passes.
constexpr int kPassesPerCapture = 1000;
constexpr int kBuckets = 2000;
constexpr int kChannel = 197;

// A folder per process, named by its pid; removed with everything in it on destruction, errors
// ignored.
class Folder {
 public:
  Folder()
      : path_(fs::temp_directory_path() / ("vorna3-archive-bench-" + std::to_string(::getpid()))) {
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

// A function-local static: made on first use, removed at exit along with the captures and archives
// written into it.
Folder& TheFolder() {
  static Folder folder;
  return folder;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The main file plus its "-wal" write-ahead log; a file that is missing counts as zero.
uint64_t SizeOnDisk(const std::string& archive) {
  uint64_t size = 0;
  for (const char* suffix : {"", "-wal"}) {
    std::error_code ec;
    const auto s = fs::file_size(archive + suffix, ec);
    if (!ec) size += s;
  }
  return size;
}

// Prints the reason when the archive cannot be opened and returns null.
std::unique_ptr<Archive> Open(const std::string& path) {
  ArchiveStatus st;
  auto a = OpenArchive(path, {}, st);
  if (!a) std::fprintf(stderr, "archive: %s\n", st.message.c_str());
  return a;
}

// The dense capture, written once.
const std::string& DenseCapture() {
  // Built by the first call only, so repetitions reuse the same capture.
  static const std::string path = [] {
    const std::string p = TheFolder().File("dense.kss");
    WriteFile(p, fx::BuildBenchCapture(kDenseBytes, fx::BenchMix::kTelemetryDense));
    return p;
  }();
  return path;
}

void BM_ImportDense(benchmark::State& state) {
  const std::string& capture = DenseCapture();
  const uint64_t captureBytes = fs::file_size(capture);
  AddCounts counts;
  uint64_t archiveBytes = 0;
  int run = 0;
  // Each iteration imports into a fresh archive; opening, closing, measuring and removing it are
  // paused out of the timing.
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = TheFolder().File("dense-" + std::to_string(run++) + ".sqlite");
    auto archive = Open(path);
    state.ResumeTiming();
    ImportReport report;
    const ArchiveStatus st = ImportFile(*archive, capture, SourceKind::Capture, report);
    state.PauseTiming();
    if (!st.ok()) state.SkipWithError(st.message.c_str());
    counts = report.counts;
    // Closed first, so the measured size is that of the archive as written.
    archive.reset();
    archiveBytes = SizeOnDisk(path);
    fs::remove(path);
    state.ResumeTiming();
  }
  // A rate counter divides by elapsed time: frames per iteration times iterations gives telemetry
  // frames per second.
  state.counters["tlm_frames"] = benchmark::Counter(
      static_cast<double>(counts.telemetryFrames) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["size_ratio"] =
      static_cast<double>(archiveBytes) / static_cast<double>(captureBytes);
}
// One iteration, timed in real time, since the import is mostly file work.
BENCHMARK(BM_ImportDense)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The archive of 10,000 passes, built once.
struct Mission {
  std::string path;
  uint64_t captureBytes = 0;
  double buildSeconds = 0;
};

const Mission& TheMission() {
  // Built by whichever benchmark calls it first; the generator's fixed seed gives the same passes
  // on every run. Build time includes making and writing each capture, removed once imported.
  static const Mission mission = [] {
    Mission m;
    m.path = TheFolder().File("mission.sqlite");
    auto archive = Open(m.path);
    std::mt19937 rng(7);
    const auto t0 = std::chrono::steady_clock::now();
    for (int p = 0; p < kPasses; p += kPassesPerCapture) {
      const std::string capture = TheFolder().File("passes-" + std::to_string(p) + ".kss");
      const std::vector<uint8_t> bytes = PassCaptures(p, kPassesPerCapture, rng);
      m.captureBytes += bytes.size();
      WriteFile(capture, bytes);
      ImportReport report;
      const ArchiveStatus st = ImportFile(*archive, capture, SourceKind::Capture, report);
      if (!st.ok()) std::fprintf(stderr, "import: %s\n", st.message.c_str());
      fs::remove(capture);
    }
    m.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return m;
  }();
  return mission;
}

void BM_TrendBuckets(benchmark::State& state) {
  const Mission& m = TheMission();
  auto archive = Open(m.path);
  TimeSpan span;
  bool found = false;
  archive->SampleSpan(kChannel, kWholeMission, span, found);
  // One millisecond wider, so a sample at the span's end falls inside the end-exclusive range.
  span.to += 1;
  std::vector<Bucket> buckets;
  for (auto _ : state) {
    const ArchiveStatus st = archive->Buckets(kChannel, span, kBuckets, buckets);
    if (!st.ok()) state.SkipWithError(st.message.c_str());
  }
  uint64_t samples = 0;
  for (const Bucket& b : buckets) samples += b.count;
  state.counters["samples"] = static_cast<double>(samples);
  state.counters["size_ratio"] =
      static_cast<double>(SizeOnDisk(m.path)) / static_cast<double>(m.captureBytes);
  // 10,000 passes times 1,000 frames, 10 million frames, over the build time.
  state.counters["build_tlm_frames_per_s"] =
      static_cast<double>(kPasses) * kFramesPerPass / m.buildSeconds;
}
BENCHMARK(BM_TrendBuckets)->Unit(benchmark::kMillisecond);

// Where the whole mission's range starts (the same for every run).
void BM_SampleSpan(benchmark::State& state) {
  auto archive = Open(TheMission().path);
  for (auto _ : state) {
    TimeSpan span;
    bool found = false;
    archive->SampleSpan(kChannel, kWholeMission, span, found);
    benchmark::DoNotOptimize(span);
  }
}
BENCHMARK(BM_SampleSpan)->Unit(benchmark::kMillisecond);

void BM_TrendOnePass(benchmark::State& state) {
  // The opened archive is a temporary that lives until the end of the full expression, through the
  // whole timing call.
  bench::TimeOnePass(state, *Open(TheMission().path), kChannel);
}
BENCHMARK(BM_TrendOnePass)->Unit(benchmark::kMillisecond);

void BM_PassList(benchmark::State& state) {
  bench::TimePassList(state, *Open(TheMission().path));
}
BENCHMARK(BM_PassList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
