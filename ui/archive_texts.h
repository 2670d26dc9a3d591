// The texts the archive's parts of the window show: times and durations of
// passes, the archive's summary, the outcome of an import, the archive's
// state during a live pass, and values of a trend as the value fields write
// them.
#pragma once

#include <QLocale>
#include <QString>

#include "archive/archive.h"
#include "archive/capture_follower.h"
#include "archive/importer.h"

namespace vorna3::ui {

// "2024-05-17 09:41:23" (UTC, whole seconds).
QString PassTimeText(UtcMillis t);
// "14:02" (minutes and seconds), "1:02:03" from an hour on.
QString DurationText(UtcMillis millis);
// A count with the locale's digit grouping.
QString CountText(uint64_t n, const QLocale& locale);

// How the archive's location is named: a file by its name ("archive.sqlite"),
// a database server by its URL as written.
QString ArchiveName(const std::string& location);
// Whether `location` names a file (not a URL such as "postgresql://...").
bool IsArchiveFile(const std::string& location);

// "archive.sqlite: 1.2 MB, 3 passes, 2,400 frames (1,200 telemetry)"
// ("1 pass", "1 frame").
QString SummaryText(const std::string& location, const ArchiveSummary& summary,
                    const QLocale& locale);

// "pass.kss: 812 frames, 402 telemetry frames, 812 new, 0 already archived"
// and ", 12 estimated times" when there were any; "pass.kss: cancelled,
// nothing archived" for a cancelled import.
QString ImportText(const std::string& path, const ImportReport& report, const QLocale& locale);

// What the status line adds during a live pass when the archive could not
// take the frames: "archive busy, 1 capture waiting" or "archive: <why>";
// empty while all is well.
QString LiveArchiveText(const LiveArchiver::State& state);

// A value of `channel` as its value field writes it, with its unit:
// "7.23 V", "ON", "1d 02:03:04".
QString ChannelValueText(int channel, double value, const QLocale& locale);
// "Bus Voltage (V)", or the number for a channel without a definition.
QString ChannelCaptionText(int channel);

// A value in the shortest form that reads back as the same double, with "."
// whatever the locale (CSV files).
void AppendShortestDouble(std::string& out, double value);

}  // namespace vorna3::ui
