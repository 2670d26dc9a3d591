// The window during a flood: a KISS server on loopback (a thread with a plain
// socket) sends telemetry at 10 MB/s for three seconds while the window
// follows it, and a 10 ms timer measures how late the event loop answers.
//
//   QT_QPA_PLATFORM=offscreen live_window_bench
//   VORNA3_FLOOD_SECONDS=120 live_window_bench     (a longer flood)
//
// The second run gives every channel limits wide enough that no sample crosses
// them, so that it shows what following the limits costs.
//
// Counters: p50_ms, p99_ms and max_ms of the timer's lateness; tlm_frames,
// the telemetry frames the window decoded; cpu_ms, the process's CPU time
// (both threads) during the flood; rss_mb, the process's resident memory at
// the end of the flood, and after_mb after Disconnect.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "decoding/channel_table.h"
#include "loopback.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"

using namespace vorna3;
using Clock = std::chrono::steady_clock;

namespace {

double ResidentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
  return 0;
}

double CpuMs() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(use.ru_utime) + ms(use.ru_stime);
}

void BM_EventLoopDuringFlood(benchmark::State& state) {
  constexpr size_t kBytesPerSecond = 10u << 20;
  const int kSeconds = qEnvironmentVariableIsSet("VORNA3_FLOOD_SECONDS")
                           ? qEnvironmentVariableIntValue("VORNA3_FLOOD_SECONDS")
                           : 3;
  // One second of telemetry, sent again and again.
  const std::vector<uint8_t> second =
      fixture::BuildBenchCapture(kBytesPerSecond, fixture::BenchMix::kTelemetryDense);
  double rssMb = 0, afterMb = 0;
  std::vector<double> late;
  size_t decoded = 0;
  double cpuMs = 0;
  for (auto _ : state) {
    const support::TempDir dir;
    // The window alone: no archive (and none of the user's is touched).
    dir.Write("conf.ini", "CAPTURE_PATH=" + dir.File("captures") + "\nARCHIVE=NO\n");
    // The user's folders are the bench's own: the window reads its limits.ini
    // from there, and no settings of the user's change what is measured.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("config")));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("data")));
    if (state.range(0) == 1) {
      std::string limits;
      for (const ChannelDef& c : kChannelTable)
        limits += std::to_string(c.number) + "=-1e9,-1e8,1e8,1e9\n";
      std::filesystem::create_directories(dir.File("config/vorna3"));
      dir.Write("config/vorna3/limits.ini", limits);
    }

    bench::Listener listener;
    std::thread server([&] {
      const int fd = listener.Accept();
      // 40 KiB every 4 ms: 10 MB/s.
      const size_t chunk = kBytesPerSecond / 250;
      auto next = Clock::now();
      for (int s = 0; s < kSeconds; ++s) {
        for (size_t at = 0; at < second.size(); at += chunk) {
          bench::SendAll(fd, second.data() + at, std::min(chunk, second.size() - at));
          next += std::chrono::milliseconds(4);
          std::this_thread::sleep_until(next);
        }
      }
      ::close(fd);
    });

    Session session(QLocale::c());
    ui::MainWindow window(session);
    window.ApplySettings(dir.Path());
    window.show();
    window.SetLiveDialogs(
        [&] {
          LiveTarget t;
          t.host = QStringLiteral("127.0.0.1");
          t.port = listener.Port();
          return std::optional(t);
        },
        [] { return std::optional<LiveTarget>(); });
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      if (last > 0) late.push_back(std::max(0.0, (now - last) / 1e6 - 10.0));
      last = now;
    });
    clock.start();
    const double cpuBefore = CpuMs();
    probe.start();
    window.OnConnectServer();
    QTimer::singleShot((kSeconds + 1) * 1000, qApp, &QApplication::quit);
    QApplication::exec();
    probe.stop();
    cpuMs = CpuMs() - cpuBefore;
    decoded = session.decoder.FrameTotal();
    rssMb = ResidentMb();
    window.OnDisconnect();
    server.join();
    QApplication::processEvents();
    afterMb = ResidentMb();
  }
  std::sort(late.begin(), late.end());
  const auto at = [&](double p) {
    return late.empty() ? 0.0
                        : late[std::min(late.size() - 1, static_cast<size_t>(p * late.size()))];
  };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = late.empty() ? 0.0 : late.back();
  state.counters["tlm_frames"] = static_cast<double>(decoded);
  state.counters["cpu_ms"] = cpuMs;
  state.counters["rss_mb"] = rssMb;
  state.counters["after_mb"] = afterMb;
}
BENCHMARK(BM_EventLoopDuringFlood)
    ->ArgName("limits")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
