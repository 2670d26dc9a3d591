// Differential: any bytes received in pieces cut where the input says are
// recorded as a capture; the capture read back as a file must give exactly
// what the live reception decoded.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "decoder_fingerprint.h"
#include "live/live_reception.h"
#include "session/session.h"

using namespace vorna3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vorna3-fuzz-live-" + std::to_string(::getpid()));
  if (size < 4) return 0;
  uint32_t seed = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  std::filesystem::remove_all(dir);

  Session live(QLocale::c());
  std::string capture;
  {
    LiveReception r(live, {dir.string(), std::chrono::minutes(15), 256});
    const ArrivalTime at{std::chrono::system_clock::time_point(std::chrono::seconds(1715938883)),
                         std::chrono::steady_clock::time_point()};
    for (size_t i = 4; i < size;) {
      seed = seed * 1664525u + 1013904223u;
      const size_t n = std::min<size_t>(1 + (seed >> 24) % 64, size - i);
      const std::vector<uint8_t> piece(data + i, data + i + n);  // gone after the call
      r.Receive(piece, at);
      i += n;
    }
    r.ConnectionLost();
    r.EndPass();
    capture = r.CapturePath();
  }
  if (capture.empty()) return 0;  // no frame came

  Session file(QLocale::c());
  OpenKissfile(file, [&] { return std::optional(std::vector{capture}); });
  if (fixture::Fingerprint(file.decoder) != fixture::Fingerprint(live.decoder)) __builtin_trap();
  return 0;
}
