// The fixture of the window's archive tests: a window whose conf.ini puts
// the archive and the captures in a temporary folder, two generated passes
// ten days apart, imports through the Archive menu, and helpers to wait for
// the archive's worker threads.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <atomic>
#include <tuple>

#include "archive/archive.h"
#include "archive/archive_time.h"
#include "output/csv_writer.h"
#include "output/output_files.h"
#include "session/texts.h"
#include "support/capture_builder.h"
#include "ui/archive_front.h"
#include "ui/archive_texts.h"
#include "ui/archive_window.h"
#include "ui/load_feedback.h"
#include "ui/main_window.h"
#include "ui/object_names.h"
#include "ui/pass_list_model.h"
#include "ui/status_line.h"
#include "ui/trend_chart.h"

namespace vorna3::ui {

namespace fx = fixture;

inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(5);
  }
  return true;
}

inline void Mouse(QWidget* w, QEvent::Type type, const QPointF& pos, Qt::MouseButton button,
                  Qt::MouseButtons held) {
  QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

inline void Wheel(QWidget* w, const QPointF& pos, int notches) {
  QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// Two passes ten days apart, each a capture with millisecond timestamps.
inline const fx::PassOptions kFirstPass{};
inline const fx::PassOptions kSecondPass{
    .seed = 11, .minutes = 12, .startMs = fx::UtcMs(2024, 5, 27, 21, 5, 9, 250), .firstCounter = 3};

class WindowArchiveTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    archivePath = dir.filePath(QStringLiteral("mission.sqlite")).toStdString();
    WriteSettings("ARCHIVE_PATH=" + archivePath + "\nCAPTURE_PATH=" +
                  dir.filePath(QStringLiteral("captures")).toStdString() + "\n");
    first = WriteCapture("first.kss", kFirstPass);
    second = WriteCapture("second.kss", kSecondPass);
  }

  void WriteSettings(const std::string& text) {
    QFile conf(dir.filePath(QStringLiteral("conf.ini")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(text.c_str());
    conf.close();
    window.ApplySettings(dir.path().toStdString());
  }

  std::string WriteCapture(const char* name, const fx::PassOptions& options) {
    const std::vector<uint8_t> bytes = fx::PassToKiss(fx::BuildPass(options));
    QFile file(dir.filePath(QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return file.fileName().toStdString();
  }

  // Imports through the Archive menu's import, and waits for its end.
  std::vector<QString> Import(const std::vector<std::string>& files) {
    std::vector<QString> said;
    front().SetImportChooser([&] { return std::optional(std::pair(files, 0)); });
    window.findChild<QAction*>(QLatin1String(names::kMnuArchiveImport))->trigger();
    ArchiveImport* importer = front().Importer();
    EXPECT_NE(importer, nullptr);
    if (!importer) return said;
    const QMetaObject::Connection told =
        QObject::connect(importer, &ArchiveImport::FileDone, &window,
                         [&said](const QString& text) { said.push_back(text); });
    EXPECT_TRUE(WaitFor([&] { return !importer->Busy(); }));
    QObject::disconnect(told);
    return said;
  }

  // Shows the archive window and waits for its pass list.
  ArchiveWindow* ShowArchive(int passes) {
    window.findChild<QAction*>(QLatin1String(names::kMnuArchiveShow))->trigger();
    ArchiveWindow* w = front().Window();
    EXPECT_NE(w, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_TRUE(WaitFor([&] { return w->Passes()->rowCount() == passes; }))
        << w->Passes()->rowCount();
    return w;
  }

  // Waits until the chart has the data of the span in view.
  static bool Settled(TrendChart* chart) {
    return WaitFor([&] { return !chart->Waiting() && chart->Data(0); });
  }

  // A fresh load of `capture`, as "Open Kissfile" of it in a new window.
  static std::unique_ptr<Session> Loaded(const std::string& capture) {
    auto s = std::make_unique<Session>(QLocale::c());
    OpenKissfile(*s, [&] { return std::optional(std::vector{capture}); });
    return s;
  }

  // A pass of EPS power frames every `stepMs`, each after its timestamp
  // frame, the bus voltage's raw value a sawtooth.
  std::string WriteDense(const char* name, uint64_t startMs, int frames, int stepMs) {
    fx::KissWriter w;
    for (int k = 0; k < frames; ++k) {
      w.TimestampMs(startMs + static_cast<uint64_t>(k) * static_cast<uint64_t>(stepMs));
      const auto raw = static_cast<int16_t>(800 + k * 37 % 101);
      w.Frame(0, fx::TelemetryFrame(static_cast<uint8_t>(k), fx::kPayloadEps, fx::kMsgEpsPower,
                                    fx::EpsPower{10, raw, 20}.Fields()));
    }
    QFile file(dir.filePath(QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(w.Bytes().data()),
               static_cast<qint64>(w.Bytes().size()));
    return file.fileName().toStdString();
  }

  // Every sample of the bus voltage in `span`, read by the test itself.
  std::vector<TrendSample> ArchivedSamples(TimeSpan span) {
    ArchiveStatus status;
    auto archive = OpenArchive(archivePath, {}, status);
    std::vector<TrendSample> out;
    EXPECT_TRUE(archive) << status.message;
    if (!archive) return out;
    archive->Samples(197, span, [&](std::span<const TrendSample> s) {
      out.insert(out.end(), s.begin(), s.end());
      return true;
    });
    return out;
  }

  // The hover text of sample k (from 1) of a load, as the value field and
  // the reception time write it.
  static QString ValueFieldText(Session& load, int k) {
    load.SelectChannel(197);
    load.SetSampleIndex(k);
    return load.display.ValueText(197) + QStringLiteral(" V");
  }

  ArchiveFront& front() { return *window.Archive(); }

  QTemporaryDir dir;
  std::string archivePath, first, second;
  Session session{QLocale::c()};
  MainWindow window{session};
};

struct ArchiveContents {
  std::vector<std::tuple<UtcMillis, UtcMillis, uint64_t, uint64_t, std::vector<std::string>>>
      passes;
  uint64_t frames = 0, telemetryFrames = 0;
  bool operator==(const ArchiveContents&) const = default;
};

inline ArchiveContents ContentsOf(const std::string& path) {
  ArchiveStatus status;
  auto archive = OpenArchive(path, {}, status);
  ArchiveContents c;
  EXPECT_TRUE(archive) << status.message;
  if (!archive) return c;
  std::vector<PassInfo> passes;
  EXPECT_TRUE(archive->Passes(passes).ok());
  for (const PassInfo& p : passes)
    c.passes.emplace_back(p.start, p.end, p.frames, p.telemetryFrames, p.sources);
  ArchiveSummary summary;
  EXPECT_TRUE(archive->Summary(summary).ok());
  c.frames = summary.frames;
  c.telemetryFrames = summary.telemetryFrames;
  return c;
}

}  // namespace vorna3::ui
