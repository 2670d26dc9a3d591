// vorna3-make-samples OUTDIR: writes the sample pass as OUTDIR/pass.kss (KISS capture)
// and OUTDIR/pass.log (server log).
// vorna3-make-samples --bench dense|nontlm MEGABYTES FILE: writes a large synthetic
// capture (the one load_bench measures), for timing whole runs of vorna3-decode.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/capture_builder.h"

namespace {

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("wrote %s (%zu bytes)\n", path.c_str(), size);
  return true;
}

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s OUTDIR\n       %s --bench dense|nontlm MEGABYTES FILE\n", program,
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fx = vorna3::fixture;
  if (argc == 5 && std::string(argv[1]) == "--bench") {
    const std::string mix = argv[2];
    const long megabytes = std::strtol(argv[3], nullptr, 10);
    if ((mix != "dense" && mix != "nontlm") || megabytes <= 0) return Usage(argv[0]);
    const auto bytes = fx::BuildBenchCapture(
        static_cast<size_t>(megabytes) << 20,
        mix == "dense" ? fx::BenchMix::kTelemetryDense : fx::BenchMix::kNonTelemetry);
    return WriteFile(argv[4], bytes.data(), bytes.size()) ? 0 : 1;
  }
  if (argc != 2) return Usage(argv[0]);
  const std::string dir = argv[1];
  const auto pass = fx::BuildPass();
  const auto kiss = fx::PassToKiss(pass);
  const std::string log = fx::PassToServerLog(pass);
  const bool ok = WriteFile(dir + "/pass.kss", kiss.data(), kiss.size()) &&
                  WriteFile(dir + "/pass.log", log.data(), log.size());
  return ok ? 0 : 1;
}
