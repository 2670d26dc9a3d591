// vorna3-archive forward: archived frames to telemetry collectors, a day of
// frames at a time, so that memory stays bounded whatever the range.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "archive/archive_time.h"
#include "cli/archive_commands.h"
#include "decoding/decoder.h"
#include "forward/forwarder.h"

namespace vorna3 {

namespace {

// One day in milliseconds (86,400,000). Reading a window at a time caps what the queue holds
// before each wait.
constexpr UtcMillis kWindow = 24 * 3600 * 1000;  // the frames read at a time
// The silence timer restarts on every change of the forwarder. Only a full minute with no change
// ends the command.
constexpr int kGiveUpMs = 60 * 1000;             // collectors silent this long: the end

}  // namespace

// Returns 2 when the station details are missing, 1 on a read failure or when frames are still
// waiting, and 0 otherwise.
int ForwardArchived(Archive& archive, const ArchiveCommand& cmd, const Settings& settings) {
  SidsStation station;
  // Each station value from the command line takes the place of its conf.ini value, one by one.
  station.callsign = QString::fromStdString(cmd.callsign.value_or(settings.station.value_or("")));
  const std::optional<double> lat = cmd.latitude ? cmd.latitude : settings.latitude;
  const std::optional<double> lon = cmd.longitude ? cmd.longitude : settings.longitude;
  const std::optional<int> norad = cmd.noradId ? cmd.noradId : settings.noradId;
  if (station.callsign.isEmpty() || !lat || !norad) {
    std::fprintf(stderr,
                 "vorna3-archive: forward needs the station: --callsign, --location and --norad, "
                 "or STATION, LOCATION and NORAD_ID in conf.ini\n");
    return 2;
  }
  station.latitude = *lat;
  station.longitude = *lon;
  station.noradId = *norad;

  // Keys are the URLs' string forms, in the same order as `urls`.
  std::vector<QString> keys;
  std::vector<QUrl> urls;
  for (const std::string& u : cmd.forwardUrls) {
    urls.emplace_back(QString::fromStdString(u));
    keys.push_back(urls.back().toString());
  }
  MemoryForwardQueue queue(std::move(keys));
  Forwarder forwarder(station, std::move(urls), queue);
  if (cmd.dryRun)
    forwarder.SetDryRun(
        [](const QString& request) { std::printf("%s\n", request.toUtf8().constData()); });

  // The span starts as all time and is replaced below by the extent of the archived passes.
  TimeSpan whole{kEarliestTime, kLatestTime + 1};
  bool found = false;
  // The span runs from the earliest pass start to the latest pass end plus one, since the end is
  // exclusive. Passes 50–80 and 100–200 give [50, 201). With no passes, `found` stays false and
  // nothing is forwarded.
  for (const PassInfo& p : [&] {
         std::vector<PassInfo> passes;
         archive.Passes(passes);
         return passes;
       }()) {
    whole.from = found ? std::min(whole.from, p.start) : p.start;
    whole.to = found ? std::max(whole.to, p.end + 1) : p.end + 1;
    found = true;
  }
  // --from and --to can narrow the span but never widen it.
  if (cmd.from) whole.from = std::max(whole.from, *cmd.from);
  if (cmd.to) whole.to = std::min(whole.to, *cmd.to);

  bool stalled = false;
  // The loop moves a day at a time, and the last window is cut at `whole.to`. It stops early once
  // the collectors have gone silent.
  for (UtcMillis at = whole.from; found && at < whole.to && !stalled; at += kWindow) {
    const TimeSpan window{at, std::min(at + kWindow, whole.to)};
    const ArchiveStatus st = archive.Frames(window, [&](const StoredFrame& f) {
      // Frames that are not telemetry, or that lack the signature, are skipped. Returning true
      // keeps the read going.
      if (!f.telemetry || !CarriesTelemetrySignature(f.bytes)) return true;
      SidsFrame frame;
      frame.receivedMs = static_cast<uint64_t>(f.time);
      frame.bytes.assign(f.bytes.begin(), f.bytes.end());
      // The TNC port is the command byte's upper nibble: 0x10 gives port 1. A negative command
      // leaves the frame's default.
      if (f.command >= 0) frame.tncPort = f.command >> 4;
      queue.Add(std::move(frame));
      return true;
    });
    if (!st.ok()) {
      std::fprintf(stderr, "vorna3-archive: %s\n", st.message.c_str());
      return 1;
    }
    // Poke starts the sending of what was just queued.
    forwarder.Poke();
    // The day's frames go before the next are read; collectors that stay
    // silent for a minute end the command.
    QEventLoop wait;
    QTimer silence;
    silence.setSingleShot(true);
    QObject::connect(&silence, &QTimer::timeout, &wait, [&] {
      stalled = true;
      wait.quit();
    });
    // The wait ends once nothing is waiting. Each change also restarts the minute of silence.
    QObject::connect(&forwarder, &Forwarder::Changed, &wait, [&] {
      if (forwarder.Counts().waiting == 0) wait.quit();
      silence.start(kGiveUpMs);
    });
    // When nothing waits, for instance because every frame in the window was skipped, the next day
    // is read at once.
    if (forwarder.Counts().waiting > 0) {
      silence.start(kGiveUpMs);
      wait.exec();
    }
  }
  const ForwardCounts counts = forwarder.Counts();
  std::fprintf(stderr, "vorna3-archive: %s\n", ForwardStatusText(counts).toUtf8().constData());
  // A stall leaves frames waiting, and so gives exit status 1.
  return counts.waiting == 0 ? 0 : 1;
}

}  // namespace vorna3
