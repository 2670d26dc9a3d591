// Files opened without the dialog: from the command line and from a drop on
// the window. Both name the files and the load command that reads them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vorna3::ui {

// The two load commands: "Open Kissfile" and "Open Serverlog".
enum class LoadKind { Kissfile, Serverlog };

// Files to load and the command that loads them.
struct LoadRequest {
  LoadKind kind = LoadKind::Kissfile;
  QStringList files;  // absolute paths
  friend bool operator==(const LoadRequest&, const LoadRequest&) = default;
};

// A short name for a list of files: the first file's name, and "+N" for the
// N others ("pass.kss", "a.kss +2").
QString FilesLabel(const QStringList& files);

// The command line of the window: `vorna3 [--serverlog] [FILE...]`.
struct StartOptions {
  LoadRequest load;   // no files: start empty
  bool help = false;  // --help: print helpText and end
  QString error;      // a usage error, for stderr
  QString helpText;
};
// Parses `arguments` (program name first). Relative file names are made
// absolute against the current directory.
StartOptions ParseStartArguments(const QStringList& arguments);

// What a drop of `urls` on the window loads. Every URL must be a local file.
// The file dialogs' filters decide: a file that only the server log filter
// names (*.log) is a server log, anything else a capture. Captures and
// server logs together are refused: `refusal` then says why.
struct DropDecision {
  LoadRequest load;  // no files when refused
  QString refusal;
};
// Whether a drag of `urls` can be dropped at all (local files only).
bool AcceptsDrop(const QList<QUrl>& urls);
DropDecision DecideDrop(const QList<QUrl>& urls);

}  // namespace vorna3::ui
