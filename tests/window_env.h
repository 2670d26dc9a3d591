// Window tests keep the window's settings (recent loads, size and place),
// find conf.ini and have their Pictures folder in a temporary home, never in
// the user's.
#pragma once

#include <QCoreApplication>
#include <QSettings>

#include "support/temp_dir.h"

namespace vorna3::ui {

// Call before the QApplication is made.
inline void UseTemporaryHome() {
  static support::TempDir home;  // removed at exit
  qputenv("HOME", home.QtPath().toUtf8());
  qputenv("XDG_CONFIG_HOME", home.QtFile(QStringLiteral(".config")).toUtf8());
  QCoreApplication::setOrganizationName(QStringLiteral("vorna3"));
  QCoreApplication::setApplicationName(QStringLiteral("vorna3"));
}

// Empties the settings; a fixture member made before the window.
struct FreshSettings {
  FreshSettings() { QSettings().clear(); }
};

}  // namespace vorna3::ui
