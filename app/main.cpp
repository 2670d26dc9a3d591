// vorna3: the VORNA-3 telemetry decoder's window.
#include <QApplication>
#include <QIcon>
#include <QScreen>

#include "session/session.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vorna3"));
  QApplication::setApplicationDisplayName(QStringLiteral("VORNA-3 Telemetry Decoder"));
  QApplication::setDesktopFileName(QStringLiteral("vorna3"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/vorna3/vorna3.png")));

  vorna3::Session session;
  vorna3::ui::MainWindow window(session);
  window.adjustSize();
  if (const QScreen* screen = QApplication::primaryScreen())
    window.move(screen->availableGeometry().center() - window.rect().center());
  window.show();
  return QApplication::exec();
}
