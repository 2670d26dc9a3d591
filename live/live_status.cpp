/*
 * Turns a LiveStatus into one line of text. A switch on the state picks the opening words, and the
 * frame counts follow in the states where reception ran. The same loss notes and capture error are
 * then added in every state. LiveLossText puts the same counters into longer end-of-run words, and
 * CountText supplies the singular or plural count that both use. No state is kept between calls.
 */
#include "live/live_status.h"

#include <QFileInfo>

namespace vorna3 {

QString CountText(uint64_t n, const char* one, const char* many) {
  // Only exactly 1 takes the singular: 1 gives "1 frame", while 0 and 2 give "0 frames" and "2
  // frames".
  return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
}

namespace {

// Compact gives only the frame count, such as "32 frames"; Full adds ", 30 telemetry frames".
QString Counted(const LiveCounts& c, LiveWording wording) {
  QString text = CountText(c.frames, "frame", "frames");
  if (wording == LiveWording::Full)
    text +=
        QStringLiteral(", ") + CountText(c.telemetryFrames, "telemetry frame", "telemetry frames");
  return text;
}

}  // namespace

QString LiveStatusText(const LiveStatus& s, LiveWording wording) {
  using State = LiveStatus::State;
  const QString dash = QStringLiteral(" — ");
  QString text;
  switch (s.state) {
    case State::Connecting:
      text = QStringLiteral("connecting to %1…").arg(s.where);
      break;
    case State::Connected:
      text = QStringLiteral("connected to ") + s.where + dash + Counted(s.counts, wording);
      // Only the capture's file name is shown, decoded from the local 8-bit path encoding with
      // QFile::decodeName.
      if (!s.capturePath.empty())
        text += dash + QStringLiteral("recording ") +
                QFileInfo(QFile::decodeName(s.capturePath.c_str())).fileName();
      break;
    case State::Retrying:
      text = s.where + QStringLiteral(": ") + s.problem + QStringLiteral("; trying again…");
      break;
    case State::Reconnecting:
      text = s.where + QStringLiteral(": connection lost, reconnecting…");
      // A reason is optional here; the parentheses appear only when one was given.
      if (!s.problem.isEmpty()) text += QStringLiteral(" (") + s.problem + u')';
      break;
    case State::Failed:
      text = QStringLiteral("could not connect to ") + s.where + QStringLiteral(": ") + s.problem;
      break;
    case State::Ended:
      text = s.where + QStringLiteral(": ") + s.problem + dash + Counted(s.counts, wording);
      break;
    case State::Disconnected:
      text = QStringLiteral("disconnected from ") + s.where + dash + Counted(s.counts, wording);
      break;
  }
  // What was thrown away is said, so that a bad link shows.
  const LiveCounts& c = s.counts;
  // Both drop counters are shown as one sum, so 2 cut off and 1 too long read "dropped: 3";
  // LiveLossText names them apart.
  if (c.droppedPartials + c.oversizeFrames > 0)
    text += dash + QStringLiteral("frames cut off or too long, dropped: %1")
                       .arg(c.droppedPartials + c.oversizeFrames);
  if (c.skippedBytes > 0) text += dash + QStringLiteral("bytes skipped: %1").arg(c.skippedBytes);
  // The capture error comes last, after the loss notes, taken as local 8-bit text.
  if (!s.captureError.empty()) text += dash + QString::fromLocal8Bit(s.captureError);
  return text;
}

QString LiveLossText(const LiveCounts& c) {
  QStringList parts;
  if (c.droppedPartials > 0)
    parts << CountText(c.droppedPartials, "frame", "frames") +
                 QStringLiteral(" cut off by the end of a connection");
  if (c.oversizeFrames > 0)
    parts << CountText(c.oversizeFrames, "frame", "frames") +
                 QStringLiteral(" longer than %1 bytes").arg(kMaxLiveFrame);
  QString text;
  // With both kinds present this gives "1 frame cut off by the end of a connection and 2 frames
  // longer than N bytes dropped"; with no drops the text stays empty.
  if (!parts.isEmpty()) text = parts.join(QStringLiteral(" and ")) + QStringLiteral(" dropped");
  if (c.skippedBytes > 0) {
    // The "; " is added only after a drop part, so skipped bytes alone open the text; all three
    // counters at zero return an empty string.
    if (!text.isEmpty()) text += QStringLiteral("; ");
    text += CountText(c.skippedBytes, "byte", "bytes") +
            QStringLiteral(" skipped (outside frames or in frames too long)");
  }
  return text;
}

}  // namespace vorna3
