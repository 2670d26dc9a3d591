// File > Open Recent: the last eight loads, each the load command and its
// files, newest first, kept in the user's settings (QSettings). Beside them
// the folder the file dialogs start in.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "ui/open_files.h"

class QMenu;
class QSettings;

namespace vorna3::ui {

inline constexpr int kMaxRecentLoads = 8;

// The list as the settings hold it; entries that cannot be read are left out.
QList<LoadRequest> ReadRecentLoads(QSettings& settings);
void WriteRecentLoads(QSettings& settings, const QList<LoadRequest>& loads);

// The folder the file dialogs of the load commands start in; empty when none
// is kept.
QString ReadOpenFolder(QSettings& settings);
void WriteOpenFolder(QSettings& settings, const QString& folder);

// `loads` with `load` first: an equal entry (same command and files) moves up
// instead of being repeated, and the oldest beyond eight are dropped.
QList<LoadRequest> WithRecentLoad(QList<LoadRequest> loads, const LoadRequest& load);
// `loads` without `load`.
QList<LoadRequest> WithoutRecentLoad(QList<LoadRequest> loads, const LoadRequest& load);

// The menu text of entry `index` (from 0): "&1 pass.kss (Kissfile)".
QString RecentMenuText(int index, const LoadRequest& load);

// The first file of `load` that no longer exists; empty when all do.
QString MissingFile(const LoadRequest& load);

// The menu File > Open Recent: its entries, "Clear Menu", and "No recent
// files" while there are none. Filled from the user's settings when made,
// after every change and whenever it opens (another window of the program
// may have loaded files since).
class RecentMenu : public QObject {
  Q_OBJECT
 public:
  // `choose` runs once the menu has closed: the load of an entry may refill
  // the menu, which deletes the entry's action.
  RecentMenu(QMenu* menu, std::function<void(const LoadRequest&)> choose);

  // Puts `load` first (WithRecentLoad) and saves the list.
  void Add(const LoadRequest& load);
  void Remove(const LoadRequest& load);

 private:
  void Fill();
  void Save(const QList<LoadRequest>& loads);

  QMenu* menu_;
  std::function<void(const LoadRequest&)> choose_;
};

}  // namespace vorna3::ui
