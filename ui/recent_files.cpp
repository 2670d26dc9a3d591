/*
 * Keeps the recent-loads list in QSettings as the array "RecentLoads" of command and files
 * entries, plus a separate key for the open folder. Free functions read and write the settings and
 * build edited copies of a list. RecentMenu never caches the list: Add, Remove and Clear read the
 * settings, write the new list back, and refill the menu. Fill also runs each time the menu is
 * about to show. Entry and Clear actions act through queued calls, because a refill clears the
 * menu, which deletes the action that fired.
 */
#include "ui/recent_files.h"

#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include "ui/object_names.h"

namespace vorna3::ui {

namespace {

// These strings are the stored keys and command values; renaming one would make lists already
// saved unreadable.
const QString kArray = QStringLiteral("RecentLoads");
const QString kCommandKey = QStringLiteral("command");
const QString kFilesKey = QStringLiteral("files");
const QString kKissfile = QStringLiteral("kissfile");
const QString kServerlog = QStringLiteral("serverlog");
const QString kOpenFolderKey = QStringLiteral("OpenFolder");

}  // namespace

QList<LoadRequest> ReadRecentLoads(QSettings& settings) {
  QList<LoadRequest> loads;
  const int size = settings.beginReadArray(kArray);
  // The limit counts only entries that are kept, so unreadable entries are skipped without using
  // up one of the eight places.
  for (int i = 0; i < size && loads.size() < kMaxRecentLoads; ++i) {
    settings.setArrayIndex(i);
    const QString command = settings.value(kCommandKey).toString();
    LoadRequest load;
    // Any command other than "serverlog" maps to Kissfile here, but the check below discards
    // commands that are neither value, as well as entries with no files.
    load.kind = command == kServerlog ? LoadKind::Serverlog : LoadKind::Kissfile;
    load.files = settings.value(kFilesKey).toStringList();
    if ((command == kKissfile || command == kServerlog) && !load.files.isEmpty()) loads << load;
  }
  settings.endArray();
  return loads;
}

void WriteRecentLoads(QSettings& settings, const QList<LoadRequest>& loads) {
  // The old array is removed first, so entries of a longer earlier list do not survive beyond the
  // new size.
  settings.remove(kArray);
  settings.beginWriteArray(kArray, static_cast<int>(loads.size()));
  for (int i = 0; i < loads.size(); ++i) {
    settings.setArrayIndex(i);
    settings.setValue(kCommandKey, loads[i].kind == LoadKind::Serverlog ? kServerlog : kKissfile);
    settings.setValue(kFilesKey, loads[i].files);
  }
  settings.endArray();
}

QString ReadOpenFolder(QSettings& settings) {
  return settings.value(kOpenFolderKey).toString();
}

void WriteOpenFolder(QSettings& settings, const QString& folder) {
  settings.setValue(kOpenFolderKey, folder);
}

QList<LoadRequest> WithRecentLoad(QList<LoadRequest> loads, const LoadRequest& load) {
  // Example: [A, B, C] with B gives [B, A, C]; a full list of eight with a new entry drops the
  // last one.
  loads = WithoutRecentLoad(std::move(loads), load);
  loads.prepend(load);
  if (loads.size() > kMaxRecentLoads) loads.resize(kMaxRecentLoads);
  return loads;
}

QList<LoadRequest> WithoutRecentLoad(QList<LoadRequest> loads, const LoadRequest& load) {
  // Equality compares the kind and the file list in order, so the same files in another order
  // count as a different entry.
  loads.removeIf([&load](const LoadRequest& l) { return l == load; });
  return loads;
}

QString RecentMenuText(int index, const LoadRequest& load) {
  QString label = FilesLabel(load.files);
  // The doubled ampersand keeps a file name's "&" from becoming a mnemonic: index 0 and "R&D.kss"
  // give "&1 R&&D.kss (Kissfile)".
  label.replace(u'&', QStringLiteral("&&"));
  return QStringLiteral("&%1 %2 (%3)")
      .arg(index + 1)
      .arg(label, load.kind == LoadKind::Serverlog ? QStringLiteral("Serverlog")
                                                   : QStringLiteral("Kissfile"));
}

QString MissingFile(const LoadRequest& load) {
  for (const QString& file : load.files)
    if (!QFileInfo::exists(file)) return file;
  return {};
}

RecentMenu::RecentMenu(QMenu* menu, std::function<void(const LoadRequest&)> choose)
    : QObject(menu), menu_(menu), choose_(std::move(choose)) {
  menu_->setToolTipsVisible(true);
  connect(menu_, &QMenu::aboutToShow, this, &RecentMenu::Fill);
  Fill();
}

void RecentMenu::Add(const LoadRequest& load) {
  QSettings settings;
  // The list is read fresh from the settings, so entries written by another window since the last
  // refill are kept.
  Save(WithRecentLoad(ReadRecentLoads(settings), load));
}

void RecentMenu::Remove(const LoadRequest& load) {
  QSettings settings;
  Save(WithoutRecentLoad(ReadRecentLoads(settings), load));
}

void RecentMenu::Save(const QList<LoadRequest>& loads) {
  {
    QSettings settings;
    WriteRecentLoads(settings, loads);
  }
  Fill();
}

void RecentMenu::Fill() {
  // QMenu::clear deletes the actions of the previous fill, including any action whose signal is
  // still being handled.
  menu_->clear();
  QSettings settings;
  const QList<LoadRequest> loads = ReadRecentLoads(settings);
  for (int i = 0; i < loads.size(); ++i) {
    QAction* entry = menu_->addAction(RecentMenuText(i, loads[i]));
    entry->setToolTip(loads[i].files.join(u'\n'));
    // The load is copied into the lambda, and the queued call runs only after the triggered
    // handler has returned and the action may have been deleted.
    connect(entry, &QAction::triggered, this, [this, load = loads[i]] {
      QMetaObject::invokeMethod(
          this, [this, load] { choose_(load); }, Qt::QueuedConnection);
    });
  }
  if (loads.isEmpty()) {
    menu_->addAction(QStringLiteral("No recent files"))->setEnabled(false);
    return;
  }
  menu_->addSeparator();
  QAction* clear = menu_->addAction(QStringLiteral("&Clear Menu"));
  clear->setObjectName(QLatin1String(names::kMnuClearRecent));
  // This is queued as well, because Save refills the menu and deletes this action.
  connect(clear, &QAction::triggered, this, [this] {
    QMetaObject::invokeMethod(
        this, [this] { Save({}); }, Qt::QueuedConnection);
  });
}

}  // namespace vorna3::ui
