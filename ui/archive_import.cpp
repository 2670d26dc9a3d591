/*
 * Turns chosen files into import items and runs them through an ArchiveWorker, one posted job per
 * file, reporting back on this object's thread. Start adds to pending_ and posts jobs stamped with
 * the current cancel epoch. Cancel raises the epoch in the Shared block that the jobs hold, so
 * each job posted before it gives up, either before reading or mid-file through Reporter. Each
 * job's outcome comes back through Deliver and emits FileDone; when pending_ reaches zero the
 * progress dialog goes and Finished is emitted.
 */
#include "ui/archive_import.h"

#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>

#include "ui/archive_texts.h"
#include "ui/load_feedback.h"
#include "ui/object_names.h"

namespace vorna3::ui {

namespace {

constexpr int kSteps = 1000;                    // of the progress bar
constexpr int kShowAfterMs = 500;               // a quick import shows no dialog
constexpr double kProgressGranularity = 0.005;  // a share that changed less is not told

// Told by ImportFile after each batch; asked whether to go on.
class Reporter : public ImportProgress {
 public:
  Reporter(std::function<void(double)> told, std::function<bool()> cancelled)
      : told_(std::move(told)), cancelled_(std::move(cancelled)) {}
  void Progress(double fraction) override {
    // last_ starts at -1, so the first report always passes. After 0.100 has been reported, 0.103
    // is skipped and 0.106 is reported; a fraction of 1 is always reported.
    if (fraction - last_ < kProgressGranularity && fraction < 1) return;
    last_ = fraction;
    told_(fraction);
  }
  bool Cancelled() override { return cancelled_(); }

 private:
  std::function<void(double)> told_;
  std::function<bool()> cancelled_;
  double last_ = -1;
};

}  // namespace

QString ImportFilters() {
  // ImportItems relies on this order for its filter index: 0 means captures, 1 server logs, and 2
  // or 3 decide by suffix.
  return QStringLiteral(
      "Log Files (*.kss);;Server Logs (*.log);;Text Files (*.txt);;All Files (*)");
}

std::vector<ImportItem> ImportItems(const std::vector<std::string>& paths, int filter) {
  std::vector<ImportItem> items;
  for (const std::string& path : paths) {
    // A filter index of -1 (no filter matched) also gives captures, whatever the suffix, because
    // the suffix test needs an index above 1.
    SourceKind kind = filter == 1 ? SourceKind::ServerLog : SourceKind::Capture;
    if (filter > 1 &&
        QFileInfo(PathText(path)).suffix().compare(QStringLiteral("log"), Qt::CaseInsensitive) == 0)
      kind = SourceKind::ServerLog;
    items.push_back({path, kind});
  }
  return items;
}

ArchiveImport::ArchiveImport(ArchiveOpener opener, const QLocale& locale, QWidget* dialogParent,
                             QObject* parent)
    : QObject(parent),
      locale_(locale),
      dialogParent_(dialogParent),
      shared_(std::make_shared<Shared>()),
      worker_(
          std::make_unique<ArchiveWorker>(std::move(opener), QStringLiteral("archive import"))) {}

ArchiveImport::~ArchiveImport() {
  Cancel();  // the file being read is taken back; the rest are not read
  worker_.reset();
  delete dialog_.data();
}

void ArchiveImport::Start(std::vector<ImportItem> items) {
  if (items.empty()) return;
  if (!dialog_) {
    dialog_ = new QProgressDialog(dialogParent_);
    dialog_->setObjectName(QLatin1String(names::archive::kImportProgress));
    dialog_->setWindowTitle(QStringLiteral("Import Files"));
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setRange(0, kSteps);
    dialog_->setMinimumDuration(kShowAfterMs);
    // With neither option set, the dialog is not hidden or reset when a file reaches the maximum,
    // so it stays up while later files wait.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    connect(dialog_, &QProgressDialog::canceled, this, &ArchiveImport::Cancel);
  }
  // Every job of this call is compared against this epoch. A later Cancel raises it, and the next
  // Start reads the new value, so its files are not cancelled.
  const uint64_t epoch = shared_->cancelEpoch.load();
  const int count = static_cast<int>(items.size());
  pending_ += count;
  for (int i = 0; i < count; ++i) {
    const ImportItem item = items[static_cast<size_t>(i)];
    worker_->Post([this, item, i, count, epoch, shared = shared_, hook = workerProgressHook](
                      Archive* archive, ArchiveStatus& status) {
      const QString file = PathText(item.path);
      ImportReport report;
      const auto cancelled = [&] { return shared->cancelEpoch.load() != epoch; };
      if (cancelled()) {
        report.cancelled = true;
      } else if (archive) {
        // The dialog shows the new file at 0 before its first batch.
        Deliver(this, [this, file, i, count] { OnProgress(file, i, count, 0); });
        Reporter progress(
            [&](double fraction) {
              Deliver(this,
                      [this, file, i, count, fraction] { OnProgress(file, i, count, fraction); });
              if (hook) hook(fraction);
            },
            cancelled);
        status = ImportFile(*archive, item.path, item.kind, report, &progress);
      }
      Deliver(this, [this, item, status, report] {
        --pending_;
        // A failed open or read goes out with its status message and ok false; a cancelled file is
        // also reported as not ok.
        if (!status.ok())
          emit FileDone(
              PathText(item.path) + QStringLiteral(": ") + QString::fromStdString(status.message),
              false);
        else
          emit FileDone(ImportText(item.path, report, locale_), !report.cancelled);
        if (pending_ == 0) {
          // The pointer is cleared as well, so the next Start builds a fresh dialog.
          if (dialog_) dialog_->deleteLater();
          dialog_ = nullptr;
          emit Finished();
        }
      });
    });
  }
}

void ArchiveImport::Cancel() {
  // Does nothing while no file is pending.
  if (pending_ > 0) ++shared_->cancelEpoch;
}

void ArchiveImport::OnProgress(const QString& file, int index, int count, double fraction) {
  if (!dialog_) return;
  QString label = QStringLiteral("Importing %1").arg(QFileInfo(file).fileName());
  if (count > 1) label += QStringLiteral(" (%1 of %2)").arg(index + 1).arg(count);
  dialog_->setLabelText(label + QStringLiteral("\u2026"));
  // A fraction of 0.25 shows as 250 of kSteps; the value is truncated, not rounded.
  dialog_->setValue(static_cast<int>(fraction * kSteps));
}

}  // namespace vorna3::ui
