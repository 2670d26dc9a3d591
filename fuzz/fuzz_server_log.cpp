// Any bytes as a server log: "Open Serverlog" on them twice (the second load
// adds to the first), then every text rendered. ParseHex sees the raw input
// as well.
#include <string_view>

#include "fuzz_load.h"
#include "sources/server_log_reader.h"

using namespace vorna3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFile file(".log");
  ParseHex({reinterpret_cast<const char*>(data), size});
  const std::string& path = file.Write(data, size);
  Session s;
  OpenServerlog(s, fuzz::Choose(path));
  OpenServerlog(s, fuzz::Choose(path));
  fuzz::RenderAll(s);
  return 0;
}
