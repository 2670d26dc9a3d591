/*
 * Turns file paths into loads: it builds the short title label for a set of files, parses the
 * command line into StartOptions that carry help text, any error and a load request, and sorts
 * dropped URLs into a single load of one kind. Files from both the command line and drops become
 * absolute paths. A drop is refused when any URL is not a local file, or when .log files are mixed
 * with other files.
 */
#include "ui/open_files.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <algorithm>

namespace vorna3::ui {

QString FilesLabel(const QStringList& files) {
  if (files.isEmpty()) return {};
  QString label = QFileInfo(files.first()).fileName();
  // With the files "a.kss", "b.kss" and "c.kss", the label is "a.kss +2".
  if (files.size() > 1) label += QStringLiteral(" +%1").arg(files.size() - 1);
  return label;
}

StartOptions ParseStartArguments(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("VORNA-3 Telemetry Decoder"));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and end."));
  parser.addOption(help);
  const QCommandLineOption serverLog(QStringLiteral("serverlog"),
                                     QStringLiteral("Load the files as \"Open Serverlog\" does."));
  parser.addOption(serverLog);
  parser.addPositionalArgument(
      QStringLiteral("files"),
      QStringLiteral("KISS captures to load as \"Open Kissfile\" does, or server logs with "
                     "--serverlog."),
      QStringLiteral("[FILE...]"));

  StartOptions out;
  // The help text is filled in before parsing, so it is there even when parsing fails and an error
  // is returned.
  out.helpText = parser.helpText();
  if (!parser.parse(arguments)) {
    out.error = parser.errorText();
    return out;
  }
  out.help = parser.isSet(help);
  // Without --serverlog, every positional file loads as a capture, whatever its extension.
  out.load.kind = parser.isSet(serverLog) ? LoadKind::Serverlog : LoadKind::Kissfile;
  for (const QString& file : parser.positionalArguments())
    out.load.files << QFileInfo(file).absoluteFilePath();
  return out;
}

namespace {

// Only "Log Files (*.log)" of the server log dialog names it; every other
// file is one that the capture dialog names as well ("Text Files (*.txt)",
// "All Files").
bool IsServerLog(const QString& path) {
  return path.endsWith(QStringLiteral(".log"), Qt::CaseInsensitive);
}

}  // namespace

bool AcceptsDrop(const QList<QUrl>& urls) {
  // An empty list of URLs is refused as well, so a drop always carries at least one file.
  return !urls.isEmpty() &&
         std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
}

DropDecision DecideDrop(const QList<QUrl>& urls) {
  DropDecision out;
  if (!AcceptsDrop(urls)) {
    out.refusal = QStringLiteral("not loaded: only local files can be dropped");
    return out;
  }
  QStringList captures, logs;
  for (const QUrl& url : urls) {
    const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
    (IsServerLog(path) ? logs : captures) << path;
  }
  if (!captures.isEmpty() && !logs.isEmpty()) {
    out.refusal = QStringLiteral(
        "not loaded: captures and server logs (*.log) were dropped together; drop one kind at a "
        "time");
    return out;
  }
  // AcceptsDrop has ensured at least one path, so exactly one of the two lists is non-empty here;
  // paths keep the order of the dropped URLs.
  out.load.kind = logs.isEmpty() ? LoadKind::Kissfile : LoadKind::Serverlog;
  out.load.files = logs.isEmpty() ? captures : logs;
  return out;
}

}  // namespace vorna3::ui
