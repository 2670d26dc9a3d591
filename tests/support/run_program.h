// Running a program as a test does: its standard output, standard error and
// exit status collected, and never for longer than a time limit.
#pragma once

#include <QProcess>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

namespace vorna3::support {

// How a run ended and what the program printed.
struct ProgramRun {
  // The exit status; -1 when the program did not start, was ended by a
  // signal or was killed at the time limit.
  int status = -1;
  bool timedOut = false;  // killed at the time limit
  std::string out, err;
};

// What a run gets besides its arguments, set in a chain:
//   RunOptions().Env("LC_ALL", "C").TimeoutMs(10000)
struct RunOptions {
  // Set for the program on top of this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
  // Written to the program's standard input, which is then closed.
  std::string input;
  int timeoutMs = 60000;

  RunOptions& Env(std::string name, std::string value) {
    env.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  RunOptions& Input(std::string bytes) {
    input = std::move(bytes);
    return *this;
  }
  RunOptions& TimeoutMs(int ms) {
    timeoutMs = ms;
    return *this;
  }
};

// Runs `program` with `args` to its end, or kills it at the time limit.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});
ProgramRun RunProgram(const std::string& program, const QStringList& args,
                      const RunOptions& options = {});

// A program that runs while the test goes on (serves it, reads its first
// lines, sends it a signal) and is then waited for with Finish(). The event
// loop runs while it is waited for, so that the test's own servers go on.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& args,
                 const RunOptions& options = {});
  RunningProgram(const std::string& program, const QStringList& args,
                 const RunOptions& options = {});
  // Kills the program if it still runs.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Whether it started within the time limit.
  bool Started() const { return started_; }
  // The process, for reading output while it runs.
  QProcess& Process() { return process_; }
  qint64 Pid() const { return process_.processId(); }
  // Waits until it ends, or kills it after `timeoutMs` (the options' limit
  // when negative); the output not read yet and how it ended.
  ProgramRun Finish(int timeoutMs = -1);

 private:
  QProcess process_;
  RunOptions options_;
  bool started_ = false;
};

}  // namespace vorna3::support
