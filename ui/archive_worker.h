// The archive away from the window's thread. Every call that may take long
// (the pass list, trend queries, a pass's frames, exports, imports, live
// passes) runs in a worker thread with an Archive of its own (an Archive is
// used by one thread at a time), and its outcome comes back to the window as
// a queued call.
#pragma once

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

#include "archive/archive.h"

namespace vorna3::ui {

// Opens the archive; nullptr with `status` set when it cannot.
using ArchiveOpener = std::function<std::unique_ptr<Archive>(ArchiveStatus& status)>;

// Runs jobs one after another in a thread of its own.
class WorkerThread {
 public:
  explicit WorkerThread(const QString& name);
  // Runs the jobs posted before, then ends the thread.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void Post(std::function<void()> job);

 private:
  QThread thread_;
  QObject* context_;  // lives in thread_; jobs are queued calls to it
};

// An Archive used only from its worker thread: opened by the first job, and
// again by the next job after an opening failed.
class ArchiveWorker {
 public:
  ArchiveWorker(ArchiveOpener opener, const QString& name);

  // Runs in the worker thread; `archive` is nullptr, with `status` saying
  // why, when the archive could not be opened.
  using Job = std::function<void(Archive* archive, ArchiveStatus& status)>;
  void Post(Job job);

 private:
  struct State {
    ArchiveOpener opener;
    std::unique_ptr<Archive> archive;
  };
  std::shared_ptr<State> state_;  // used in the worker thread only
  WorkerThread thread_;
};

// Calls `call` in the thread of `receiver` (the window's), unless the
// receiver is gone by then.
template <class Call>
void Deliver(QObject* receiver, Call&& call) {
  QMetaObject::invokeMethod(receiver, std::forward<Call>(call), Qt::QueuedConnection);
}

}  // namespace vorna3::ui
