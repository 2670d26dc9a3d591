// Live reception against a KISS server on loopback (a thread of this
// program with a plain socket, sending as a modem's server would).
//
//   live_bench --benchmark_counters_tabular=true
//
// BM_FileLoad and BM_LiveLoopback decode the same telemetry-dense capture,
// read as a file and received in 4 KiB pieces; "frames" is KISS frames per
// second of wall time. BM_LineLatency runs the real vorna3-decode --frame-log
// against a server that sends 10 frames a second and measures, per frame, the
// time from its last byte leaving the server to its log line arriving on
// vorna3-decode's standard output (median and p99 in ms).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "live/live_source.h"
#include "loopback.h"
#include "sources/kiss_reader.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"

using namespace vorna3;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kCaptureBytes = (20u << 20);

const std::vector<uint8_t>& Capture() {
  static const std::vector<uint8_t> bytes =
      fixture::BuildBenchCapture(kCaptureBytes, fixture::BenchMix::kTelemetryDense);
  return bytes;
}

size_t KissFrames(const std::vector<uint8_t>& bytes) {
  size_t n = 0;
  for (size_t i = 1; i < bytes.size(); ++i)
    n += bytes[i] == fixture::kFend && bytes[i - 1] != fixture::kFend;
  return n;
}

using bench::Listener;
using bench::SendAll;

void BM_FileLoad(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Capture();
  for (auto _ : state) {
    Session s(QLocale::c());
    auto kept = std::make_shared<std::vector<uint8_t>>(bytes);
    ReadKissBytes(s.decoder, {*kept, kept});
    benchmark::DoNotOptimize(s.decoder.FrameTotal());
  }
  state.counters["frames"] = benchmark::Counter(
      static_cast<double>(state.iterations() * KissFrames(bytes)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FileLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiveLoopback(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Capture();
  const size_t piece = 4096;
  for (auto _ : state) {
    Listener listener;
    std::thread server([&] {
      const int fd = listener.Accept();
      for (size_t at = 0; at < bytes.size(); at += piece)
        SendAll(fd, bytes.data() + at, std::min(piece, bytes.size() - at));
      ::close(fd);
    });
    Session s(QLocale::c());
    // Recorded as the window and --record do.
    const support::TempDir dir;
    LiveSource source(s, {dir.Path(), std::chrono::minutes(15)});
    QEventLoop loop;
    QObject::connect(&source, &LiveSource::Ended, &loop, &QEventLoop::quit);
    QObject::connect(&source, &LiveSource::Failed, &loop, &QEventLoop::quit);
    LiveTarget target;
    target.host = QStringLiteral("127.0.0.1");
    target.port = listener.Port();
    source.Connect(target, LiveSource::Reconnect::Never);
    loop.exec();
    server.join();
    source.Disconnect();
    if (s.decoder.FrameTotal() == 0) state.SkipWithError("nothing decoded");
  }
  state.counters["frames"] = benchmark::Counter(
      static_cast<double>(state.iterations() * KissFrames(bytes)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// The live path without the socket: the same pieces handed straight to the
// reception, recorded or not.
void BM_ReceptionOnly(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Capture();
  const bool record = state.range(0) != 0;
  for (auto _ : state) {
    Session s(QLocale::c());
    const support::TempDir dir;
    {
      LiveReception r(s, {record ? dir.Path() : std::string(), std::chrono::minutes(15)});
      const ArrivalTime now = ArrivalTime::Now();
      for (size_t at = 0; at < bytes.size(); at += 4096)
        r.Receive({bytes.data() + at, std::min<size_t>(4096, bytes.size() - at)}, now);
    }
    benchmark::DoNotOptimize(s.decoder.FrameTotal());
  }
  state.counters["frames"] = benchmark::Counter(
      static_cast<double>(state.iterations() * KissFrames(bytes)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReceptionOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void BM_LineLatency(benchmark::State& state) {
  constexpr int kFrames = 50;
  const auto pass = fixture::BuildPass();
  std::vector<double> latencies;
  for (auto _ : state) {
    Listener listener;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return state.SkipWithError("pipe");
    const std::string target = "127.0.0.1:" + std::to_string(listener.Port());
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::execl(VORNA3_DECODE_EXE, "vorna3-decode", "--connect", target.c_str(), "--frame-log",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    const int fd = listener.Accept();
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buf[4096];
    for (int i = 0; i < kFrames; ++i) {
      fixture::KissWriter w;
      w.TimestampMs(pass[static_cast<size_t>(i)].receivedMs);
      w.Frame(0, pass[static_cast<size_t>(i)].frame);
      const auto next = Clock::now() + std::chrono::milliseconds(100);
      SendAll(fd, w.Bytes().data(), w.Bytes().size());
      const Clock::time_point sent = Clock::now();
      // Every frame of the sample pass is telemetry: one line each.
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return state.SkipWithError("no line within 2 s");
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0 || buf[n - 1] != '\n') return state.SkipWithError("not a whole line");
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      std::this_thread::sleep_until(next);
    }
    ::close(fd);
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
  }
  state.counters["median_ms"] = Percentile(latencies, 0.5);
  state.counters["p99_ms"] = Percentile(latencies, 0.99);
}
BENCHMARK(BM_LineLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
