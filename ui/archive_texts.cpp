/*
 * Builds the texts the archive parts show: the archive's name, pass times and durations, summary
 * and import lines with the locale's digit grouping, the live status line, and channel values with
 * their units and captions.
 */
#include "ui/archive_texts.h"

#include <QDateTime>
#include <QTimeZone>
#include <charconv>

#include "decoding/channel_table.h"
#include "output/output_files.h"
#include "session/texts.h"
#include "ui/load_feedback.h"

namespace vorna3::ui {

namespace {

QString FileName(const std::string& path) {
  return PathText(std::string(FileNameOf(path)));
}

}  // namespace

bool IsArchiveFile(const std::string& location) {
  // Any location containing "://" counts as not a file, so its name is shown whole and no folder
  // is made for it.
  return location.find("://") == std::string::npos;
}

QString ArchiveName(const std::string& location) {
  return IsArchiveFile(location) ? FileName(location) : QString::fromStdString(location);
}

QString PassTimeText(UtcMillis t) {
  // Always in UTC, to the second; the milliseconds are dropped.
  return QDateTime::fromMSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DurationText(UtcMillis millis) {
  // Negative durations show as 0:00. For example, 3,725,000 ms is 3725 s, which gives "1:02:05",
  // and 65,000 ms gives "1:05".
  const int64_t seconds = std::max<int64_t>(millis, 0) / 1000;
  const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0)
    return QStringLiteral("%1:%2:%3")
        .arg(h)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString CountText(uint64_t n, const QLocale& locale) {
  return locale.toString(static_cast<qulonglong>(n));
}

QString SummaryText(const std::string& location, const ArchiveSummary& summary,
                    const QLocale& locale) {
  // The size has one decimal in SI units; passes and frames take the singular for 1, while the
  // telemetry count has no noun of its own.
  return QStringLiteral("%1: %2, %3 %4, %5 %6 (%7 telemetry)")
      .arg(ArchiveName(location),
           locale.formattedDataSize(static_cast<qint64>(summary.bytesOnDisk), 1,
                                    QLocale::DataSizeSIFormat),
           CountText(summary.passes, locale),
           summary.passes == 1 ? QStringLiteral("pass") : QStringLiteral("passes"),
           CountText(summary.frames, locale),
           summary.frames == 1 ? QStringLiteral("frame") : QStringLiteral("frames"),
           CountText(summary.telemetryFrames, locale));
}

QString ImportText(const std::string& path, const ImportReport& report, const QLocale& locale) {
  if (report.cancelled) return FileName(path) + QStringLiteral(": cancelled, nothing archived");
  const AddCounts& c = report.counts;
  QString text =
      QStringLiteral("%1: %2 frames, %3 telemetry frames, %4 new, %5 already archived")
          .arg(FileName(path), CountText(c.frames, locale), CountText(c.telemetryFrames, locale),
               CountText(c.added, locale), CountText(c.archived, locale));
  // Estimated times are mentioned only when there are any.
  if (c.estimated > 0)
    text += QStringLiteral(", %1 estimated times").arg(CountText(c.estimated, locale));
  return text;
}

QString LiveArchiveText(const LiveArchiver::State& state) {
  // Busy is checked before other faults so that it can show the waiting count; an ok state gives
  // empty text, which ArchiveFront treats as nothing to add.
  if (state.last.fault == ArchiveFault::Busy) {
    const size_t n = state.waiting.size();
    return n == 1 ? QStringLiteral("archive busy, 1 capture waiting")
                  : QStringLiteral("archive busy, %1 captures waiting").arg(n);
  }
  if (!state.last.ok())
    return QStringLiteral("archive: ") + QString::fromStdString(state.last.message);
  return {};
}

QString ChannelValueText(int channel, double value, const QLocale& locale) {
  const ChannelDef* def = FindChannel(channel);
  // An unknown channel gets a plain locale number with no unit.
  if (!def) return locale.toString(value);
  QString text = FormatValue(def->kind, value, locale);
  if (!def->unit.empty()) text += u' ' + Latin1(def->unit);
  return text;
}

QString ChannelCaptionText(int channel) {
  const ChannelDef* def = FindChannel(channel);
  return def ? Latin1(ChannelCaption(*def)) : QString::number(channel);
}

void AppendShortestDouble(std::string& out, double value) {
  char num[32];
  // With no format given, to_chars writes the shortest text that reads back as the same double,
  // with a '.' whatever the locale; 32 chars hold any double.
  const auto r = std::to_chars(num, num + sizeof num, value);
  out.append(num, r.ptr);
}

}  // namespace vorna3::ui
