// A throwaway PostgreSQL cluster for tests and benchmarks: initdb in a
// temporary folder and a server that listens on a Unix socket in that folder
// only (no TCP port), stopped and removed at the end. When the tests run as
// root, the server runs as the "postgres" user (PostgreSQL refuses root).
#pragma once

#include <fcntl.h>
#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vorna3::support {

class PgCluster {
 public:
  PgCluster() {
    bin_ = FindBin();
    if (bin_.empty()) {
      error_ = "no PostgreSQL server programs (initdb) found";
      return;
    }
    char pattern[] = "/tmp/vorna3-pg-XXXXXX";
    if (!::mkdtemp(pattern)) {
      error_ = "no temporary folder";
      return;
    }
    dir_ = pattern;
    ::chmod(dir_.c_str(), 0755);
    data_ = dir_ + "/data";
    socket_ = dir_ + "/socket";
    std::filesystem::create_directories(data_);
    std::filesystem::create_directories(socket_);
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam("postgres");
      if (!pw) {
        error_ = "running as root and there is no postgres user";
        return;
      }
      runAs_ = "postgres";
      for (const std::string& d : {data_, socket_})
        if (::chown(d.c_str(), pw->pw_uid, pw->pw_gid) != 0) error_ = "cannot chown " + d;
      if (!error_.empty()) return;
    }
    if (Run({bin_ + "/initdb", "-D", data_, "-A", "trust", "-U", kUser, "--no-sync", "-E", "UTF8",
             "--locale=C"}) != 0) {
      error_ = "initdb failed";
      return;
    }
    if (!Start()) error_ = "the server did not start";
  }
  ~PgCluster() {
    if (!dir_.empty()) {
      Stop();
      std::filesystem::remove_all(dir_);
    }
  }
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  // "postgresql://vorna3@/DB?host=/tmp/vorna3-pg-…/socket".
  std::string Url(const std::string& database = "postgres") const {
    return std::string("postgresql://") + kUser + "@/" + database + "?host=" + socket_;
  }
  const std::string& SocketDir() const { return socket_; }

  bool Start() {
    return Run({bin_ + "/pg_ctl", "-D", data_, "-l", socket_ + "/server.log", "-w", "-t", "30",
                "-o", "-k " + socket_ + " -c listen_addresses='' -c fsync=off", "start"}) == 0;
  }
  // Stops at once, as a server that went away would.
  bool Stop() { return Run({bin_ + "/pg_ctl", "-D", data_, "-m", "immediate", "-w", "stop"}) == 0; }
  // Runs `sql` with psql on `database`; the exit status.
  int Sql(const std::string& sql, const std::string& database = "postgres") const {
    return Run({"/usr/bin/psql", "-q", "-v", "ON_ERROR_STOP=1", "-h", socket_, "-U", kUser, "-d",
                database, "-c", sql},
               false);
  }

 private:
  static constexpr const char* kUser = "vorna3";

  static std::string FindBin() {
    glob_t g{};
    std::string found;
    if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
      found = std::filesystem::path(g.gl_pathv[g.gl_pathc - 1]).parent_path().string();
    ::globfree(&g);
    return found;
  }

  // Runs a program (as the server's user for the server's programs) and
  // waits; its output goes to /dev/null.
  int Run(std::vector<std::string> args, bool asServer = true) const {
    if (asServer && !runAs_.empty())
      args.insert(args.begin(), {"/usr/sbin/runuser", "-u", runAs_, "--"});
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execv(argv[0], argv.data());
      std::_Exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string bin_, dir_, data_, socket_, runAs_, error_;
};

}  // namespace vorna3::support
