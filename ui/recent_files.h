// File > Open Recent: the last eight loads, each the load command and its
// files, newest first, kept in the user's settings (QSettings).
#pragma once

#include <QList>
#include <QString>

#include "ui/open_files.h"

class QSettings;

namespace vorna3::ui {

inline constexpr int kMaxRecentLoads = 8;

// The list as the settings hold it; entries that cannot be read are left out.
QList<LoadRequest> ReadRecentLoads(QSettings& settings);
void WriteRecentLoads(QSettings& settings, const QList<LoadRequest>& loads);

// `loads` with `load` first: an equal entry (same command and files) moves up
// instead of being repeated, and the oldest beyond eight are dropped.
QList<LoadRequest> WithRecentLoad(QList<LoadRequest> loads, const LoadRequest& load);
// `loads` without `load`.
QList<LoadRequest> WithoutRecentLoad(QList<LoadRequest> loads, const LoadRequest& load);

// The menu text of entry `index` (from 0): "&1 pass.kss (Kissfile)".
QString RecentMenuText(int index, const LoadRequest& load);

// The first file of `load` that no longer exists; empty when all do.
QString MissingFile(const LoadRequest& load);

}  // namespace vorna3::ui
