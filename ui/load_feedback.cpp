/*
 * Shows and hides the wait cursor through a flag, builds the status text for an unreadable file
 * and dropped samples, and converts core paths between local 8-bit bytes and QString.
 */
#include "ui/load_feedback.h"

#include <QApplication>
#include <QCursor>
#include <QFile>

namespace vorna3::ui {

void BusyPointer::Show() {
  // The flag keeps override-cursor pushes and restores paired, so a repeated Show or the
  // destructor's Hide cannot unbalance Qt's cursor stack.
  if (shown_) return;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  shown_ = true;
}

void BusyPointer::Hide() {
  if (!shown_) return;
  QApplication::restoreOverrideCursor();
  shown_ = false;
}

QString LoadStatusText(const LoadReport& report) {
  QStringList parts;
  if (!report.failedFile.empty()) {
    QString text = QStringLiteral("could not be read: ") + PathText(report.failedFile);
    if (!report.failure.empty())
      text += QStringLiteral(" (") + QString::fromLocal8Bit(report.failure) + u')';
    parts << text;
  }
  if (report.droppedSamples > 0)
    parts << QStringLiteral("%1 samples dropped: channel history full (%2 samples)")
                 .arg(report.droppedSamples)
                 .arg(kMaxSamples);
  // When both parts are present they are joined by "; ", and when neither applies the result is
  // empty.
  return parts.join(QStringLiteral("; "));
}

QString PathText(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathBytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace vorna3::ui
