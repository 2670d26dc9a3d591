// vorna3-make-samples OUTDIR: writes the sample pass as OUTDIR/pass.kss (KISS capture)
// and OUTDIR/pass.log (server log).
#include <cstdio>
#include <fstream>
#include <string>

#include "capture_builder.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  namespace fx = vorna3::fixture;
  const std::string dir = argv[1];
  const auto pass = fx::BuildPass();
  const auto kiss = fx::PassToKiss(pass);
  const std::string log = fx::PassToServerLog(pass);
  const bool ok = WriteFile(dir + "/pass.kss", kiss.data(), kiss.size()) &&
                  WriteFile(dir + "/pass.log", log.data(), log.size());
  return ok ? 0 : 1;
}
