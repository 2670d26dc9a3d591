// Differential: any bytes received in pieces cut where the input says, at
// arrival times it says (now and then after a gap that starts a new pass),
// are recorded as captures; the last capture read back as a file must give
// exactly what the live reception decoded for its pass.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "live/live_reception.h"
#include "session/session.h"
#include "support/decoder_fingerprint.h"
#include "support/temp_dir.h"

using namespace vorna3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const support::TempDir scratch;
  static const std::filesystem::path dir = scratch.File("captures");
  if (size < 4) return 0;
  uint32_t seed = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  std::filesystem::remove_all(dir);

  Session live(QLocale::c());
  std::string capture;
  uint64_t passes = 0;
  {
    LiveReception r(live, {dir.string(), std::chrono::minutes(15), 256});
    std::chrono::seconds after(0);
    for (size_t i = 4; i < size;) {
      seed = seed * 1664525u + 1013904223u;
      // Pieces of 1 to 320 bytes (longer than the longest frame at times),
      // a second or, one time in sixteen, twenty minutes apart.
      const size_t n = std::min<size_t>(1 + (seed >> 16) % 320, size - i);
      after += (seed >> 12) % 16 == 0 ? std::chrono::seconds(1200) : std::chrono::seconds(1);
      const ArrivalTime at{
          std::chrono::system_clock::time_point(std::chrono::seconds(1715938883) + after),
          std::chrono::steady_clock::time_point(after)};
      const std::vector<uint8_t> piece(data + i, data + i + n);  // gone after the call
      r.Receive(piece, at);
      i += n;
    }
    r.ConnectionLost();
    r.EndPass();
    capture = r.CapturePath();
    passes = r.Counts().passes;
  }
  if (capture.empty()) return 0;  // no frame came

  Session file(QLocale::c());
  OpenKissfile(file, [&] { return std::optional(std::vector{capture}); });
  // The current load as a reader sees it. The text message stays until
  // another one comes, also from an earlier pass, so it is compared for a
  // single pass only.
  support::FingerprintOptions load;
  load.currentLoadOnly = true;
  load.textMessage = passes == 1;
  if (support::Fingerprint(file.decoder, load) != support::Fingerprint(live.decoder, load))
    __builtin_trap();
  return 0;
}
