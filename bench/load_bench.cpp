// Throughput of "Open Kissfile" on a large generated capture, next to a plain
// read of the same file into memory and to the rendering of the frame log and
// hex dump texts.
//
//   load_bench --benchmark_counters_tabular=true
//
// Counters: "frames" counts every KISS frame of the file (timestamp frames and
// data frames), "tlm_frames" only the telemetry frames the decoder records;
// both are per second of wall time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decoding/large_memory.h"
#include "session/session.h"
#include "session/texts.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"

using namespace vorna3;

namespace {

constexpr size_t kCaptureBytes = 50u << 20;

struct Capture {
  Capture(std::string n, fixture::BenchMix m) : name(std::move(n)), mix(m) {}
  std::string name;
  fixture::BenchMix mix;
  std::string path;
  size_t bytes = 0;
  size_t kissFrames = 0;       // every non-empty KISS frame
  size_t telemetryFrames = 0;  // what the decoder records
};

// Non-empty stretches between FENDs, counted the way the reader splits them.
size_t CountKissFrames(const std::vector<uint8_t>& bytes) {
  size_t count = 0;
  bool seenFend = false;
  bool inFrame = false;
  for (uint8_t c : bytes) {
    if (c == fixture::kFend) {
      if (inFrame) ++count;
      seenFend = true;
      inFrame = false;
    } else if (seenFend) {
      inFrame = true;
    }
  }
  return count + (inFrame ? 1 : 0);
}

void WriteCapture(Capture& c) {
  const std::vector<uint8_t> bytes = fixture::BuildBenchCapture(kCaptureBytes, c.mix);
  static const support::TempDir scratch;  // removed at exit
  c.path = scratch.Write(c.name + ".kss", bytes);
  c.bytes = bytes.size();
  c.kissFrames = CountKissFrames(bytes);
}

void Load(Session& s, const Capture& c) {
  const LoadReport r = OpenKissfile(s, [&] { return std::optional(std::vector{c.path}); });
  if (r.filesRead != 1) std::fprintf(stderr, "load failed: %s\n", r.failure.c_str());
}

void SetCounters(benchmark::State& state, const Capture& c) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
  const double n = static_cast<double>(state.iterations());
  state.counters["frames"] =
      benchmark::Counter(n * static_cast<double>(c.kissFrames), benchmark::Counter::kIsRate);
  state.counters["tlm_frames"] =
      benchmark::Counter(n * static_cast<double>(c.telemetryFrames), benchmark::Counter::kIsRate);
}

// A whole file in fresh memory.
struct ReadBytes {
  ByteBuffer data;
  size_t size = 0;
};

// The plain read the load is measured against: the file into memory taken
// at its size, plus one byte so that the read which finds the end of the
// file needs no more.
bool ReadFileBytes(const std::string& path, ReadBytes& out, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  const size_t capacity = static_cast<size_t>(st.st_size) + 1;
  out.data = AllocateBytes(capacity);
  out.size = 0;
  for (;;) {
    const ssize_t n = ::read(fd, out.data.get() + out.size, capacity - out.size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = std::strerror(errno);
      break;
    }
    out.size += static_cast<size_t>(n);
    if (out.size == capacity) {
      error = "the file grew while it was read";
      break;
    }
  }
  ::close(fd);
  return error.empty();
}

// (a) The file into memory and nothing else.
void BM_ReadFile(benchmark::State& state, const Capture* c) {
  for (auto _ : state) {
    ReadBytes file;
    std::string error;
    if (!ReadFileBytes(c->path, file, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(file.data.get());
  }
  SetCounters(state, *c);
}

// (b) The load as vorna3-decode runs it: a fresh session, "Open Kissfile".
void BM_LoadKiss(benchmark::State& state, const Capture* c) {
  for (auto _ : state) {
    Session s;
    Load(s, *c);
    benchmark::DoNotOptimize(s.decoder.FrameTotal());
  }
  SetCounters(state, *c);
}

// (c) Frame log and hex dump text of every frame of a loaded capture.
void BM_RenderText(benchmark::State& state, const Capture* c) {
  Session s;
  Load(s, *c);
  const Decoder& d = s.decoder;
  size_t textBytes = 0;
  for (auto _ : state) {
    std::string out;
    for (size_t i = 0; i < d.FrameTotal(); ++i) {
      AppendFrameLogLine(out, d, i);
      out += '\n';
    }
    for (size_t line = 0; line < d.HexLineCount(); ++line) {
      AppendHexLine(out, d, line);
      out += '\n';
    }
    textBytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * textBytes));
  state.counters["tlm_frames"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(d.FrameTotal()),
      benchmark::Counter::kIsRate);
}

// (d) "Open Kissfile" starts with a reset of the channel store: here with
// every defined channel holding a full history of 1000 samples.
void BM_ResetFullStore(benchmark::State& state) {
  TimeTable times;
  ChannelStore store(times);
  for (auto _ : state) {
    state.PauseTiming();
    for (const ChannelDef& c : kChannelTable)
      for (int k = 0; k < kMaxSamples; ++k) store.AppendSample(c.number, k, TimeRef());
    state.ResumeTiming();
    store.ResetChannels();
    benchmark::DoNotOptimize(store.Count(197));
  }
}
BENCHMARK(BM_ResetFullStore)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  static Capture captures[] = {{"dense", fixture::BenchMix::kTelemetryDense},
                               {"nontlm", fixture::BenchMix::kNonTelemetry}};
  for (Capture& c : captures) {
    WriteCapture(c);
    Session s;
    Load(s, c);
    c.telemetryFrames = s.decoder.FrameTotal();
    std::fprintf(stderr, "%s: %zu bytes, %zu KISS frames, %zu telemetry frames\n", c.name.c_str(),
                 c.bytes, c.kissFrames, c.telemetryFrames);
  }

  for (const Capture& c : captures) {
    const auto add = [&](const char* what, void (*fn)(benchmark::State&, const Capture*)) {
      benchmark::RegisterBenchmark((std::string(what) + "/" + c.name).c_str(), fn, &c)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    };
    add("ReadFile", BM_ReadFile);
    add("LoadKiss", BM_LoadKiss);
    // Rendering needs telemetry frames; the other mix has none.
    if (c.mix == fixture::BenchMix::kTelemetryDense) add("RenderText", BM_RenderText);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
