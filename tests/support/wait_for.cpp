#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace vorna3::support {

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Widgets and sockets closed with deleteLater() go at once, as under
    // QTest::qWait, so that a test sees their end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace vorna3::support
