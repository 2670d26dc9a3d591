// The archive window over an archive of 10 million frames (10,000 passes of
// 1,000 frames, four a day over almost seven years): opening it (pass list,
// summary and the first trend of four channels), and zoom and pan steps of
// its trend chart at four zoom levels, from the whole mission to one pass.
//
//   QT_QPA_PLATFORM=offscreen archive_window_bench
//   VORNA3_TREND_ARCHIVE=/tmp/mission.sqlite archive_window_bench   (built
//       there once and kept for the next runs)
//
// A step is a wheel notch (in, then out again) or a drag of 100 pixels (to
// the left, then back) at the middle of the plot. Counters, each the median
// (p50) and 90th percentile (p90) of 20 steps:
//   ui_ms    the window's thread: the event handled and the chart redrawn
//            from the data it keeps (the archive is not asked in it);
//   data_ms  from the event to the chart redrawn with the data of the new
//            view from the archive's worker thread: the buckets (or samples)
//            of the four channels over the view and a view's width either
//            side. Every step asks for them here, also where the data kept
//            would cover the new view (then the window asks for nothing).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "archive/importer.h"
#include "support/capture_builder.h"
#include "ui/archive_window.h"
#include "ui/pass_list_model.h"

using namespace vorna3;
namespace fs = std::filesystem;
namespace fx = vorna3::fixture;

namespace {

constexpr int kPasses = 10000;
constexpr int kFramesPerPass = 1000;
constexpr int kPassesPerCapture = 1000;
constexpr int kSteps = 20;
const std::vector<int> kChannels{197, 198, 888, 959};

// Captures of passes: four a day, each 1,000 frames 0.5 to 1.5 s apart (EPS
// power and switches, receiver status, OBC housekeeping in turn), every
// frame after a timestamp frame.
std::vector<uint8_t> PassCaptures(int firstPass, int passes, std::mt19937& rng) {
  fx::KissWriter w;
  const uint64_t start = fx::UtcMs(2020, 1, 1, 0, 0, 0);
  std::uniform_int_distribution<int> gap(500, 1500), jitter(0, 3600000), value(0, 1 << 30);
  for (int p = firstPass; p < firstPass + passes; ++p) {
    uint64_t t = start + uint64_t(p) * 6 * 3600000 + uint64_t(jitter(rng));
    // A slow drift over the mission, and a swing around each orbit.
    const double season = std::sin(p * 0.002);
    for (int i = 0; i < kFramesPerPass; ++i) {
      t += uint64_t(gap(rng));
      w.TimestampMs(t);
      const auto r = uint32_t(value(rng));
      const auto counter = uint8_t(i);
      const int swing = int(20 * std::sin(i * 0.01) + 15 * season);
      std::vector<uint8_t> frame;
      switch (i % 4) {
        case 0:
          frame = fx::TelemetryFrame(
              counter, fx::kPayloadEps, fx::kMsgEpsPower,
              fx::EpsPower{int16_t(150 + (r & 127)), int16_t(890 + swing + int(r >> 8) % 8),
                           int16_t(800 + swing + int(r >> 16) % 10)}
                  .Fields());
          break;
        case 1:
          frame = fx::TelemetryFrame(
              counter, fx::kPayloadEps, fx::kMsgEpsSwitches,
              fx::EpsSwitches{1, uint16_t(440 + (r & 63)), uint16_t(2620 + (r >> 8) % 26), 0,
                              uint16_t(180 + (r >> 16) % 31), uint16_t(1725 + (r >> 24) % 21)}
                  .Fields());
          break;
        case 2:
          frame = fx::TelemetryFrame(
              counter, fx::kPayloadStrx, fx::kMsgStrxStatus,
              fx::StrxStatus{int8_t(-100 + swing / 2 + int(r % 11)),
                             int16_t(int((r >> 8) % 6001) - 3000), int16_t(37 + p), uint16_t(i)}
                  .Fields());
          break;
        default: {
          fx::ObcHousekeeping h;
          h.uptimeS = uint32_t(t / 1000) - 1500000000u;
          h.batteryRaw = uint16_t(8000 + 4 * swing + int(r & 31));
          h.currentRaw = uint16_t(250 + (r >> 8) % 170);
          h.unixTimeS = uint32_t(t / 1000);
          frame = fx::TelemetryFrame(counter, fx::kPayloadObc, fx::kMsgObcHousekeeping, h.Fields());
        }
      }
      w.Frame(fx::kCommandData, frame);
    }
  }
  return w.Bytes();
}

// The archive: VORNA3_TREND_ARCHIVE when set (built there when missing),
// else built in a temporary folder removed at the end.
struct Mission {
  std::string path;
  fs::path temporary;
  ~Mission() {
    std::error_code ec;
    if (!temporary.empty()) fs::remove_all(temporary, ec);
  }
};

const Mission& TheMission() {
  static const Mission mission = [] {
    Mission m;
    if (const char* given = std::getenv("VORNA3_TREND_ARCHIVE")) {
      m.path = given;
    } else {
      m.temporary = fs::temp_directory_path() / ("vorna3-trend-bench-" + std::to_string(getpid()));
      fs::create_directories(m.temporary);
      m.path = (m.temporary / "mission.sqlite").string();
    }
    if (fs::exists(m.path)) return m;
    ArchiveStatus st;
    auto archive = OpenArchive(m.path, {}, st);
    if (!archive) {
      std::fprintf(stderr, "archive: %s\n", st.message.c_str());
      std::exit(1);
    }
    std::mt19937 rng(7);
    const std::string capture = m.path + ".kss";
    for (int p = 0; p < kPasses; p += kPassesPerCapture) {
      const std::vector<uint8_t> bytes = PassCaptures(p, kPassesPerCapture, rng);
      std::ofstream(capture, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      ImportReport report;
      st = ImportFile(*archive, capture, SourceKind::Capture, report);
      if (!st.ok()) std::fprintf(stderr, "import: %s\n", st.message.c_str());
    }
    fs::remove(capture);
    return m;
  }();
  return mission;
}

ui::ArchiveOpener Opener(const std::string& path) {
  return [path](ArchiveStatus& status) { return OpenArchive(path, {}, status); };
}

// Handles events until `done`, sleeping between them (a busy loop here would
// take a core from the archive's worker thread).
bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  QTimer wake;  // wakes the wait now and then to look at the clock
  wake.start(20);
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

bool Settled(ui::TrendChart* chart) {
  return WaitFor([&] {
    if (chart->Waiting()) return false;
    for (int slot = 0; slot < int(kChannels.size()); ++slot)
      if (!chart->Data(slot)) return false;
    return true;
  });
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

std::unique_ptr<ui::ArchiveWindow> OpenWindow() {
  auto w = std::make_unique<ui::ArchiveWindow>(Opener(TheMission().path), TheMission().path,
                                               QLocale::c(), 15 * 60 * 1000);
  w->resize(1280, 800);
  w->show();
  for (size_t slot = 0; slot < kChannels.size(); ++slot) w->SetChannel(int(slot), kChannels[slot]);
  return w;
}

void BM_OpenArchiveWindow(benchmark::State& state) {
  TheMission();
  double passesMs = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    auto w = OpenWindow();
    WaitFor([&] { return w->Passes()->rowCount() == kPasses; });
    passesMs = double(t.nsecsElapsed()) / 1e6;
    if (!Settled(w->Chart())) state.SkipWithError("no trend");
    w->Chart()->repaint();
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  }
  state.counters["pass_list_ms"] = passesMs;
}
BENCHMARK(BM_OpenArchiveWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The span in view at each level: the whole mission, 30 days, one day, and
// one pass in the middle of the mission.
TimeSpan LevelSpan(ui::ArchiveWindow& w, int level) {
  const std::vector<PassInfo>& passes = w.Passes()->Passes();
  const PassInfo& middle = passes[passes.size() / 2];
  const UtcMillis day = 24 * 3600 * 1000;
  switch (level) {
    case 0:
      return w.Chart()->Home();
    case 1:
      return {middle.start - 15 * day, middle.start + 15 * day};
    case 2:
      return {middle.start - day / 2, middle.start + day / 2};
    default:
      return {middle.start - 60000, middle.end + 60000};
  }
}

void Step(ui::TrendChart* chart, bool zoom, int i, std::vector<double>& ui,
          std::vector<double>& data) {
  const QPointF middle = chart->PlotRect().center();
  QElapsedTimer t;
  t.start();
  if (zoom) {
    // In, then out again: the level stays.
    const int notches = i % 2 == 0 ? 1 : -1;
    QWheelEvent e(middle, chart->mapToGlobal(middle), QPoint(), QPoint(0, 120 * notches),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &e);
  } else {
    // 100 pixels to the left, then back.
    const QPointF to = middle + QPointF(i % 2 == 0 ? -100 : 100, 0);
    for (const auto& [type, at, button, held] :
         {std::tuple{QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton},
          std::tuple{QEvent::MouseMove, (middle + to) / 2, Qt::NoButton, Qt::LeftButton},
          std::tuple{QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton},
          std::tuple{QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton}}) {
      QMouseEvent e(type, at, chart->mapToGlobal(at), button, held, Qt::NoModifier);
      QApplication::sendEvent(chart, &e);
    }
  }
  chart->repaint();
  ui.push_back(double(t.nsecsElapsed()) / 1e6);
  // Every step asks the archive, also where the data kept would do (the
  // chart keeps a view's width either side and draws finer data at once).
  if (!chart->Waiting()) chart->Reload();
  Settled(chart);
  chart->repaint();
  data.push_back(double(t.nsecsElapsed()) / 1e6);
}

void BM_TrendStep(benchmark::State& state) {
  const bool zoom = state.range(0) == 0;
  const int level = int(state.range(1));
  auto w = OpenWindow();
  WaitFor([&] { return w->Passes()->rowCount() == kPasses; });
  ui::TrendChart* chart = w->Chart();
  std::vector<double> ui, data;
  for (auto _ : state) {
    chart->ShowSpan(LevelSpan(*w, level));
    Settled(chart);
    ui.clear();
    data.clear();
    for (int i = 0; i < kSteps; ++i) Step(chart, zoom, i, ui, data);
  }
  state.counters["ui_p50_ms"] = Percentile(ui, 0.5);
  state.counters["ui_p90_ms"] = Percentile(ui, 0.9);
  state.counters["data_p50_ms"] = Percentile(data, 0.5);
  state.counters["data_p90_ms"] = Percentile(data, 0.9);
  state.counters["exact"] = chart->Data(0)->exact ? 1 : 0;
  state.SetLabel(std::string(zoom ? "zoom" : "pan") + ", " +
                 (level == 0   ? "whole mission"
                  : level == 1 ? "30 days"
                  : level == 2 ? "one day"
                               : "one pass"));
}
BENCHMARK(BM_TrendStep)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The queries of one step alone, in this thread: the four channels' buckets
// over the whole mission, 1,200 of them (a plot about 1,200 pixels wide).
void BM_FetchTrendWholeMission(benchmark::State& state) {
  ArchiveStatus st;
  auto archive = OpenArchive(TheMission().path, {}, st);
  ArchiveSummary summary;
  archive->Summary(summary);
  ui::TrendRequest request;
  request.channels = kChannels;
  request.span = {summary.first, summary.last + 1};
  request.buckets = int(state.range(0));
  request.sampleLimit = uint64_t(request.buckets);
  for (auto _ : state) {
    const ui::TrendReply reply = ui::FetchTrend(*archive, request, [] { return false; });
    if (!reply.status.ok()) state.SkipWithError(reply.status.message.c_str());
  }
}
BENCHMARK(BM_FetchTrendWholeMission)->Arg(1200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
