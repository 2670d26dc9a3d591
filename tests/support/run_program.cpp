/*
 * Runs an external program for tests through QProcess: the constructor starts it with optional
 * extra environment and standard input, and Finish waits for it while keeping the event loop
 * running, then collects exit code and output. RunProgram does both at once.
 */
#include "support/run_program.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace vorna3::support {

namespace {

QStringList ToQt(const std::vector<std::string>& args) {
  QStringList out;
  for (const std::string& a : args) out << QString::fromStdString(a);
  return out;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  return RunProgram(program, ToQt(args), options);
}

ProgramRun RunProgram(const std::string& program, const QStringList& args,
                      const RunOptions& options) {
  RunningProgram p(program, args, options);
  return p.Finish();
}

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args,
                               const RunOptions& options)
    : RunningProgram(program, ToQt(args), options) {}

RunningProgram::RunningProgram(const std::string& program, const QStringList& args,
                               const RunOptions& options)
    : options_(options) {
  // Extra variables are added on top of the current environment; with none the child inherits it
  // unchanged.
  if (!options_.env.empty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : options_.env)
      env.insert(QString::fromStdString(name), QString::fromStdString(value));
    process_.setProcessEnvironment(env);
  }
  process_.start(QString::fromStdString(program), args);
  // If the start fails nothing is written, and Finish returns a default ProgramRun at once.
  started_ = process_.waitForStarted(options_.timeoutMs);
  if (started_ && !options_.input.empty())
    process_.write(options_.input.data(), static_cast<qint64>(options_.input.size()));
  // Closing stdin gives the child end-of-file, so a program reading its input to the end does not
  // wait forever.
  if (started_) process_.closeWriteChannel();
}

// A program still running when the object goes away is killed, with up to two seconds to end.
RunningProgram::~RunningProgram() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(2000);
  }
}

ProgramRun RunningProgram::Finish(int timeoutMs) {
  ProgramRun r;
  if (!started_) return r;
  // A negative timeoutMs means the limit from the options.
  const int limit = timeoutMs < 0 ? options_.timeoutMs : timeoutMs;
  QElapsedTimer t;
  t.start();
  // waitForFinished() reads the pipes and sees the end without an event
  // loop; the event loop runs between its short waits for the test's
  // sockets and timers.
  while (process_.state() != QProcess::NotRunning && !process_.waitForFinished(10)) {
    if (t.elapsed() > limit) {
      r.timedOut = true;
      process_.kill();
      process_.waitForFinished(2000);
      break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // A timeout or an abnormal exit gives status -1; otherwise the program's own exit code.
  r.status =
      !r.timedOut && process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  r.out = process_.readAllStandardOutput().toStdString();
  r.err = process_.readAllStandardError().toStdString();
  return r;
}

}  // namespace vorna3::support
