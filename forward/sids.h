// Frames forwarded to telemetry collectors by the Simple Downlink Share
// convention: one HTTP POST per frame, its fields in the URL's query.
//
//   POST https://collector.example/api/telemetry/?noradID=99999&source=N0CALL
//        &timestamp=2026-12-13T04:27:53.123Z&frame=AC9EA4...&locator=longLat
//        &longitude=8.95564E&latitude=49.73145N&tncPort=0
#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorna3 {

// Who forwards: the station's callsign, where it is, and the satellite.
struct SidsStation {
  QString callsign;
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  int noradId = 0;
};

// A frame to forward.
struct SidsFrame {
  int64_t id = 0;              // the queue's own number for it
  uint64_t receivedMs = 0;     // reception time, UTC
  std::vector<uint8_t> bytes;  // the frame, unescaped, without the KISS command byte
  std::optional<int> tncPort;  // the TNC port the frame came from, when known
};

// "2026-12-13T04:27:53.123Z".
QString IsoUtcMillis(uint64_t unixMillis);
// "8.95564E", "49.73145N": degrees with five decimals and a hemisphere.
QString LongitudeText(double degrees);
QString LatitudeText(double degrees);

// The collector's URL with the frame's fields in its query (the URL's own
// query items first).
QUrl SidsUrl(const QUrl& collector, const SidsStation& station, const SidsFrame& frame);

// Whether `url` is one a collector may have: http or https with a host.
bool IsCollectorUrl(const QUrl& url, QString& error);

}  // namespace vorna3
