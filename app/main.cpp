// vorna3: the VORNA-3 telemetry decoder's window.
//
//   vorna3 [--serverlog] [FILE...]
//
// loads the files once the window is shown, as "Open Kissfile" (or, with
// --serverlog, "Open Serverlog") does.
#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QSettings>
#include <cstdio>

#include "session/session.h"
#include "ui/main_window.h"
#include "ui/open_files.h"
#include "ui/window_geometry.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Settings go to ~/.config/vorna3/vorna3.conf. No display name: Qt would
  // append it to the window title, which already names the program.
  QApplication::setOrganizationName(QStringLiteral("vorna3"));
  QApplication::setApplicationName(QStringLiteral("vorna3"));
  QApplication::setDesktopFileName(QStringLiteral("vorna3"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/vorna3/vorna3.png")));

  const vorna3::ui::StartOptions start = vorna3::ui::ParseStartArguments(QApplication::arguments());
  if (!start.error.isEmpty()) {
    std::fprintf(stderr, "vorna3: %s\n\n%s", qPrintable(start.error), qPrintable(start.helpText));
    return 2;
  }
  if (start.help) {
    std::fputs(qPrintable(start.helpText), stdout);
    return 0;
  }

  vorna3::Session session;
  vorna3::ui::MainWindow window(session);
  window.adjustSize();
  QSettings settings;
  if (!vorna3::ui::RestoreWindowGeometry(&window, settings)) {
    if (const QScreen* screen = QApplication::primaryScreen())
      window.move(screen->availableGeometry().center() - window.rect().center());
  }
  window.show();
  if (!start.load.files.isEmpty()) window.QueueLoad(start.load);

  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&window] {
    QSettings saved;
    vorna3::ui::SaveWindowGeometry(&window, saved);
  });
  return QApplication::exec();
}
