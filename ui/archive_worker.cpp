/*
 * WorkerThread runs jobs as queued calls to a QObject living in its thread, one at a time in
 * posting order. ArchiveWorker wraps each job so that it opens the archive when needed and
 * receives it with a status.
 */
#include "ui/archive_worker.h"

namespace vorna3::ui {

WorkerThread::WorkerThread(const QString& name) : context_(new QObject) {
  thread_.setObjectName(name);
  context_->moveToThread(&thread_);
  QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
  thread_.start();
}

WorkerThread::~WorkerThread() {
  // Queued after every job posted so far: those run first.
  QMetaObject::invokeMethod(
      context_, [this] { thread_.quit(); }, Qt::QueuedConnection);
  thread_.wait();
}

void WorkerThread::Post(std::function<void()> job) {
  QMetaObject::invokeMethod(context_, std::move(job), Qt::QueuedConnection);
}

ArchiveWorker::ArchiveWorker(ArchiveOpener opener, const QString& name)
    : state_(std::make_shared<State>()), thread_(name) {
  state_->opener = std::move(opener);
}

void ArchiveWorker::Post(Job job) {
  thread_.Post([state = state_, job = std::move(job)] {
    ArchiveStatus status;
    // Opened at the first job, and opened again at the next job after a failed opening.
    if (!state->archive) state->archive = state->opener(status);
    job(state->archive.get(), status);
  });
}

}  // namespace vorna3::ui
