// "Import Files…": captures and server logs read into the archive in a
// worker thread with an Archive of its own, one file after another, while
// the window goes on. An import that takes longer than a moment shows a
// progress dialog whose Cancel ends the file being read and takes back what
// it added (the archive is as it was before that file); files imported
// before it stay, those after it are not read.
#pragma once

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/importer.h"
#include "ui/archive_worker.h"

class QWidget;

namespace vorna3::ui {

struct ImportItem {
  std::string path;
  SourceKind kind = SourceKind::Capture;
};

// What each chosen file is: by the dialog's filter, as "Open Kissfile" and
// "Open Serverlog" read them (filter 0: captures, 1: server logs); with any
// other filter a "*.log" file is a server log and anything else a capture,
// as for files dropped on the window.
std::vector<ImportItem> ImportItems(const std::vector<std::string>& paths, int filter);
// The file dialog's filters, in that order.
QString ImportFilters();

class ArchiveImport : public QObject {
  Q_OBJECT
 public:
  // Counts in the texts have the digit grouping of `locale`.
  ArchiveImport(ArchiveOpener opener, const QLocale& locale, QWidget* dialogParent,
                QObject* parent = nullptr);
  ~ArchiveImport() override;

  // Imports `items` after those already waiting.
  void Start(std::vector<ImportItem> items);
  // Ends the file being imported (taken back) and drops the rest.
  void Cancel();
  bool Busy() const { return pending_ > 0; }
  QProgressDialog* Dialog() const { return dialog_; }

  // Called in the worker thread after each batch, with the file's share done
  // (tests hold the import there).
  std::function<void(double fraction)> workerProgressHook;

 signals:
  // The outcome of one file, for the status line.
  void FileDone(const QString& text, bool ok);
  // Every file asked for is done (or cancelled): the archive has changed.
  void Finished();

 private:
  void OnProgress(const QString& file, int index, int count, double fraction);

  // Shared with the worker's jobs.
  struct Shared {
    // Raised by Cancel: jobs started before give up.
    std::atomic<uint64_t> cancelEpoch{0};
  };
  QLocale locale_;
  QWidget* dialogParent_;
  QPointer<QProgressDialog> dialog_;
  int pending_ = 0;  // files started and not yet done
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<ArchiveWorker> worker_;  // last: ends first
};

}  // namespace vorna3::ui
