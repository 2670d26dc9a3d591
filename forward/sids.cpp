/*
 * Builds the query URL for one frame, and formats its time, its coordinates and the checks on
 * collector URLs.
 */
#include "forward/sids.h"

#include <QUrlQuery>
#include <cmath>

#include "decoding/time_table.h"

namespace vorna3 {

QString IsoUtcMillis(uint64_t unixMillis) {
  char utc[19];  // "2026-12-13 04:27:53"
  FormatUtcSeconds(unixMillis / 1000, utc);
  // Replaces the space between date and time with the ISO separator.
  utc[10] = 'T';
  // Milliseconds are padded to three digits, so 5 ms gives ".005Z".
  return QString::fromLatin1(utc, 19) +
         QStringLiteral(".%1Z").arg(unixMillis % 1000, 3, 10, QLatin1Char('0'));
}

namespace {

QString Degrees(double degrees, char positive, char negative) {
  // The sign becomes a hemisphere letter: −8.955641 gives "8.95564W". Zero, including −0.0, takes
  // the positive letter.
  return QString::number(std::fabs(degrees), 'f', 5) +
         QLatin1Char(degrees < 0 ? negative : positive);
}

}  // namespace

QString LongitudeText(double degrees) {
  return Degrees(degrees, 'E', 'W');
}

QString LatitudeText(double degrees) {
  return Degrees(degrees, 'N', 'S');
}

QUrl SidsUrl(const QUrl& collector, const SidsStation& station, const SidsFrame& frame) {
  // Starting from the collector's URL keeps its own query items ahead of the frame's.
  QUrlQuery query(collector);
  query.addQueryItem(QStringLiteral("noradID"), QString::number(station.noradId));
  query.addQueryItem(QStringLiteral("source"), station.callsign);
  query.addQueryItem(QStringLiteral("timestamp"), IsoUtcMillis(frame.receivedMs));
  query.addQueryItem(
      QStringLiteral("frame"),
      QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(frame.bytes.data()),
                                     static_cast<qsizetype>(frame.bytes.size()))
                              .toHex()
                              .toUpper()));
  query.addQueryItem(QStringLiteral("locator"), QStringLiteral("longLat"));
  query.addQueryItem(QStringLiteral("longitude"), LongitudeText(station.longitude));
  query.addQueryItem(QStringLiteral("latitude"), LatitudeText(station.latitude));
  // The port is left out when it is unknown, rather than being sent empty.
  if (frame.tncPort) query.addQueryItem(QStringLiteral("tncPort"), QString::number(*frame.tncPort));
  QUrl url = collector;
  url.setQuery(query);
  return url;
}

bool IsCollectorUrl(const QUrl& url, QString& error) {
  // Requires a valid URL with the scheme http or https and a non-empty host.
  if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
      url.host().isEmpty()) {
    error = QStringLiteral("not an http or https URL: %1").arg(url.toString());
    return false;
  }
  return true;
}

}  // namespace vorna3
