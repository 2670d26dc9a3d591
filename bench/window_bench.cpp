// The window under the offscreen platform: "Open Kissfile" of a capture with
// 100,000 telemetry frames (hex dump, frame log and chart included) next to
// vorna3-decode printing the same frame log and hex dump, the selection of a
// channel with a full 1000-sample history including the chart drawing, and
// the chart's first draw, hover, marker move and zoom on such a history.
//
//   window_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <cstdlib>
#include <memory>
#include <string>

#include "session/session.h"
#include "support/capture_builder.h"
#include "support/temp_dir.h"
#include "ui/history_chart.h"
#include "ui/main_window.h"

using namespace vorna3;

namespace {

constexpr int kTelemetryFrames = 100000;

// EPS 240, EPS 244, STRx 240 and OBC 1 in turn, each after a timestamp frame
// one second later than the one before.
std::string WriteCapture() {
  namespace fx = fixture;
  fx::KissWriter kiss;
  const uint64_t start = fx::UtcMs(2024, 5, 17, 9, 0, 0);
  for (int i = 0; i < kTelemetryFrames; ++i) {
    kiss.TimestampMs(start + uint64_t(i) * 1000);
    std::vector<uint8_t> fields;
    uint8_t payload = fx::kPayloadEps, message = fx::kMsgEpsPower;
    switch (i % 4) {
      case 0:
        fields = fx::EpsPower{int16_t(100 + i % 50), int16_t(900 + i % 30), int16_t(300)}.Fields();
        break;
      case 1:
        message = fx::kMsgEpsSwitches;
        fields = fx::EpsSwitches{1, 200, 5000, 0, 0, 0}.Fields();
        break;
      case 2:
        payload = fx::kPayloadStrx;
        message = fx::kMsgStrxStatus;
        fields = fx::StrxStatus{int8_t(-100), int16_t(i % 3000), int16_t(i), uint16_t(i)}.Fields();
        break;
      default:
        payload = fx::kPayloadObc;
        message = fx::kMsgObcHousekeeping;
        fx::ObcHousekeeping obc;
        obc.uptimeS = uint32_t(i);
        obc.unixTimeS = uint32_t(start / 1000 + i);
        fields = obc.Fields();
    }
    kiss.Frame(fx::kCommandData, fx::TelemetryFrame(uint8_t(i), payload, message, fields));
  }
  static const support::TempDir scratch;  // removed at exit
  return scratch.Write("window-bench.kss", kiss.Bytes());
}

const std::string& CapturePath() {
  static const std::string path = WriteCapture();
  return path;
}

// A fresh window, shown, whose "Open Kissfile" dialog answers `path`.
struct ShownWindow {
  explicit ShownWindow(const std::string& path) {
    window.SetFileChoosers([path] { return std::vector<std::string>{path}; },
                           [] { return std::nullopt; });
    window.show();
    QApplication::processEvents();
  }
  Session session;
  ui::MainWindow window{session};
};

void BM_WindowLoad(benchmark::State& state) {
  const std::string& path = CapturePath();
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<ShownWindow>(path);
    state.ResumeTiming();
    w->window.OnOpenKissfile();
    QApplication::processEvents();  // the window is drawn with the result
    state.PauseTiming();
    if (w->session.decoder.FrameTotal() != size_t(kTelemetryFrames))
      state.SkipWithError("not every frame was decoded");
    w.reset();
    state.ResumeTiming();
  }
  state.counters["tlm_frames"] = kTelemetryFrames;
}
BENCHMARK(BM_WindowLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeCliSameTexts(benchmark::State& state) {
  const std::string command =
      std::string(VORNA3_DECODE_EXE) + " --frame-log --hexdump '" + CapturePath() + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("vorna3-decode failed");
}
BENCHMARK(BM_DecodeCliSameTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectChannelFullHistory(benchmark::State& state) {
  ShownWindow w(CapturePath());
  w.window.OnOpenKissfile();
  if (w.session.decoder.Store().Count(196) != kMaxSamples) state.SkipWithError("history not full");
  auto* view = w.window.findChild<QChartView*>(QStringLiteral("MSChart1"));
  int channel = 196;
  for (auto _ : state) {
    w.window.OnChannelSelected(channel);
    benchmark::DoNotOptimize(view->grab());  // draws the chart
    channel = channel == 196 ? 197 : 196;
  }
}
BENCHMARK(BM_SelectChannelFullHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

// A shown window after the load, with the full history of channel 196 in
// its chart, as bars or as a line.
struct FullHistoryWindow : ShownWindow {
  explicit FullHistoryWindow(bool bars) : ShownWindow(CapturePath()) {
    window.OnOpenKissfile();
    window.OnChannelSelected(196);
    if (!bars) {  // "B" unchecked: the line
      window.findChild<QAbstractButton*>(QStringLiteral("Check1"))->setChecked(false);
      window.OnChartStyleToggled();
    }
    chart = window.findChild<ui::HistoryChart*>(QStringLiteral("MSChart1"));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();  // laid out and drawn
  }
  // The middle of row `row` of the plot.
  QPoint Row(int row) const {
    const QRectF area = chart->chart()->plotArea();
    const double x = area.left() + (row - chart->FirstRow() + 0.5) * area.width() /
                                       std::max(1, chart->RowsInView());
    return chart->mapFromScene(chart->chart()->mapToScene(QPointF(x, area.center().y())));
  }
  ui::HistoryChart* chart = nullptr;
};

void CheckFull(benchmark::State& state, const Session& s) {
  if (s.decoder.Store().Count(196) != kMaxSamples) state.SkipWithError("history not full");
}

// A new chart view of the window's chart size draws a full history.
void BM_ChartFirstDraw(benchmark::State& state) {
  const bool bars = state.range(0) != 0;
  ShownWindow w(CapturePath());
  w.window.OnOpenKissfile();
  CheckFull(state, w.session);
  const QSize size = w.window.findChild<QChartView*>(QStringLiteral("MSChart1"))->size();
  for (auto _ : state) {
    state.PauseTiming();
    auto chart = std::make_unique<ui::HistoryChart>(QLocale::system());
    chart->chart()->legend()->hide();
    chart->resize(size);
    state.ResumeTiming();
    chart->Draw(w.session.decoder.Store(), 196, bars);
    benchmark::DoNotOptimize(chart->grab());
    state.PauseTiming();
    chart.reset();
    state.ResumeTiming();
  }
  state.SetLabel(bars ? "bars" : "line");
}
BENCHMARK(BM_ChartFirstDraw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pointer moves from one sample to another: hover text, guide and the
// repaint of what changed.
void BM_ChartHover(benchmark::State& state) {
  FullHistoryWindow w(state.range(0) != 0);
  CheckFull(state, w.session);
  QWidget* viewport = w.chart->viewport();
  const QPoint at[2] = {w.Row(300), w.Row(700)};
  int i = 0;
  for (auto _ : state) {
    const QPoint pos = at[i ^= 1];
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QApplication::processEvents();  // the repaint
  }
  if (w.chart->HoverText().isEmpty()) state.SkipWithError("no hover text");
  state.SetLabel(state.range(0) ? "bars" : "line");
}
BENCHMARK(BM_ChartHover)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scroll bar moves: value fields, counter and the chart's marker.
void BM_ChartMarkerMove(benchmark::State& state) {
  FullHistoryWindow w(state.range(0) != 0);
  CheckFull(state, w.session);
  auto* scroll = w.window.findChild<QScrollBar*>(QStringLiteral("HScroll1"));
  int i = 0;
  for (auto _ : state) {
    scroll->setValue((i ^= 1) ? 300 : 700);
    QApplication::processEvents();  // the repaint
  }
  if (w.chart->Marker() != 300 && w.chart->Marker() != 700) state.SkipWithError("no marker");
  state.SetLabel(state.range(0) ? "bars" : "line");
}
BENCHMARK(BM_ChartMarkerMove)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// One wheel notch in, then out again: axis range, labels and the repaint.
void BM_ChartWheelZoom(benchmark::State& state) {
  FullHistoryWindow w(state.range(0) != 0);
  CheckFull(state, w.session);
  QWidget* viewport = w.chart->viewport();
  const QPoint pos = w.Row(500);
  int i = 0;
  for (auto _ : state) {
    QWheelEvent wheel(QPointF(pos), QPointF(viewport->mapToGlobal(pos)), QPoint(),
                      QPoint(0, (i ^= 1) ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QApplication::processEvents();  // the repaint
  }
  state.SetLabel(state.range(0) ? "bars" : "line");
}
BENCHMARK(BM_ChartWheelZoom)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The window keeps its recent loads in the settings: not in the user's.
  const support::TempDir home;
  qputenv("HOME", home.QtPath().toUtf8());
  qputenv("XDG_CONFIG_HOME", home.QtFile(QStringLiteral(".config")).toUtf8());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
