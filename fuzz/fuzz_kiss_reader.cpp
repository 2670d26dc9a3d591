// Any bytes as a KISS capture: "Open Kissfile" on them, then the same list
// loaded again (a cancelled dialog reloads it), then every text rendered.
#include "fuzz_load.h"

using namespace vorna3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFile file(".kss");
  const std::string& path = file.Write(data, size);
  Session s;
  OpenKissfile(s, fuzz::Choose(path));
  OpenKissfile(s, [] { return std::optional<std::vector<std::string>>(); });
  fuzz::RenderAll(s);
  return 0;
}
