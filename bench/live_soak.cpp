// live_soak: the memory of `vorna3-decode --connect … --frame-log` while a
// loopback server sends it good telemetry frames without end (no timestamp
// frames, one connection). Prints the resident memory after every 100,000
// frame log lines read back, and the growth from the 200,000th to the last.
//
//   live_soak [FRAMES] [PASSES]       (default 1,000,000 frames, 1 pass)
//   VORNA3_DECODE=path/to/vorna3-decode live_soak   (another build)
//
// With PASSES > 1 the server sends that many passes of FRAMES each, waiting
// for the pass gap (vorna3-decode gets --pass-gap 1) between them; the
// memory is printed at the end of each pass.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "support/capture_builder.h"

namespace fx = vorna3::fixture;

namespace {

long ResidentKiB(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  const long frames = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long passes = argc > 2 ? std::atol(argv[2]) : 1;
  // One block of 1000 different EPS frames, sent again and again.
  fx::KissWriter w;
  for (int k = 0; k < 1000; ++k)
    w.Frame(0, fx::TelemetryFrame(static_cast<uint8_t>(k), 46, 240,
                                  fx::EpsPower{1, static_cast<int16_t>(k), 3}.Fields()));
  const std::vector<uint8_t> block = w.Bytes();

  vorna3::bench::Listener listener;
  int out[2];
  if (::pipe(out) != 0) return 1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    const std::string where = "127.0.0.1:" + std::to_string(listener.Port());
    const char* exe = std::getenv("VORNA3_DECODE");
    ::execl(exe ? exe : VORNA3_DECODE_EXE, "vorna3-decode", "--connect", where.c_str(),
            "--frame-log", "--pass-gap", "1", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(out[1]);
  std::thread server([&] {
    const int fd = listener.Accept();
    for (long p = 0; p < passes; ++p) {
      if (p > 0) std::this_thread::sleep_for(std::chrono::seconds(62));  // past the gap
      for (long sent = 0; sent < frames; sent += 1000)
        vorna3::bench::SendAll(fd, block.data(), block.size());
    }
    ::close(fd);
  });

  // Counts the frame log lines as they come.
  std::vector<char> buf(1 << 16);
  long lines = 0, atFrom = -1, next = 100000;
  const long total = frames * passes;
  while (lines < total) {
    const ssize_t n = ::read(out[0], buf.data(), buf.size());
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) lines += buf[static_cast<size_t>(i)] == '\n';
    while (lines >= next) {
      const long kib = ResidentKiB(child);
      if (next == 200000) atFrom = kib;
      std::printf("%9ld lines: %7.1f MB resident\n", next, kib / 1024.0);
      std::fflush(stdout);
      next += 100000;
    }
  }
  const long last = ResidentKiB(child);
  std::printf("%9ld lines in all: %7.1f MB resident", lines, last / 1024.0);
  if (atFrom >= 0) std::printf("; growth since line 200,000: %+.1f MB", (last - atFrom) / 1024.0);
  std::printf("\n");
  server.join();
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  return 0;
}
