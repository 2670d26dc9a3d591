// Captures of a mission's passes for the archive benchmarks: the same
// passes whichever archive they go into.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "support/capture_builder.h"

namespace vorna3::bench {

namespace fx = vorna3::fixture;

// Frames in each pass. PassCaptures writes exactly this many per pass, so a caller can count a
// capture's frames as passes times this number.
inline constexpr int kFramesPerPass = 1000;

// Captures of passes: four a day, each 1,000 frames of the dense mix 0.5 to
// 1.5 s apart, every frame after a timestamp frame.
inline std::vector<uint8_t> PassCaptures(int firstPass, int passes, std::mt19937& rng) {
  fx::KissWriter w;
  // Passes are laid out from this UTC start. Pass p begins p times six hours later, plus up to one
  // hour of jitter; pass 5, for example, begins 30 to 31 hours after it.
  const uint64_t start = fx::UtcMs(2020, 1, 1, 0, 0, 0);
  // Each frame comes 500 to 1500 ms after the one before, so a 1,000-frame pass lasts 500 to 1,500
  // s. Each `value` draw gives the bits that the field formulas below slice up.
  std::uniform_int_distribution<int> gap(500, 1500), jitter(0, 3600000), value(0, 1 << 30);
  for (int p = firstPass; p < firstPass + passes; ++p) {
    // The output depends only on `rng`'s state and the pass range. Calls made in the same order
    // from the same seed give the same bytes.
    uint64_t t =
        start + static_cast<uint64_t>(p) * 6 * 3600000 + static_cast<uint64_t>(jitter(rng));
    for (int i = 0; i < kFramesPerPass; ++i) {
      t += static_cast<uint64_t>(gap(rng));
      // The timestamp frame goes just before its telemetry frame, so every frame carries its own
      // time.
      w.TimestampMs(t);
      const uint32_t r = static_cast<uint32_t>(value(rng));
      // The counter wraps every 256 frames: frame 300 gets counter 44.
      const auto counter = static_cast<uint8_t>(i);
      std::vector<uint8_t> frame;
      // The four message kinds come in turn. Each draws its fields from a different bit range of
      // `r`, so the fields vary independently.
      switch (i % 4) {
        case 0:
          // Fields range from 150 to 277 (low 7 bits), 878 to 923 and 788 to 827.
          frame = fx::TelemetryFrame(counter, fx::kPayloadEps, fx::kMsgEpsPower,
                                     fx::EpsPower{static_cast<int16_t>(150 + (r & 127)),
                                                  static_cast<int16_t>(878 + (r >> 8) % 46),
                                                  static_cast<int16_t>(788 + (r >> 16) % 40)}
                                         .Fields());
          break;
        case 1:
          frame = fx::TelemetryFrame(counter, fx::kPayloadEps, fx::kMsgEpsSwitches,
                                     fx::EpsSwitches{1, static_cast<uint16_t>(440 + (r & 63)),
                                                     static_cast<uint16_t>(2620 + (r >> 8) % 26), 0,
                                                     static_cast<uint16_t>(180 + (r >> 16) % 31),
                                                     static_cast<uint16_t>(1725 + (r >> 24) % 21)}
                                         .Fields());
          break;
        case 2:
          // The fields are -110 to -60 and -3000 to 3000. The third grows with the pass index, and
          // the fourth is the frame index, which stays below 1,000.
          frame = fx::TelemetryFrame(
              counter, fx::kPayloadStrx, fx::kMsgStrxStatus,
              fx::StrxStatus{static_cast<int8_t>(-110 + static_cast<int>(r % 51)),
                             static_cast<int16_t>(static_cast<int>((r >> 8) % 6001) - 3000),
                             static_cast<int16_t>(37 + p), static_cast<uint16_t>(i)}
                  .Fields());
          break;
        default: {
          // The housekeeping times follow the frame's own timestamp in seconds, so they rise
          // across passes.
          const auto secs = static_cast<uint32_t>(t / 1000);
          fx::ObcHousekeeping h;
          h.uptimeS = secs - 1500000000u;
          h.batteryRaw = static_cast<uint16_t>(8000 + (r & 255));
          h.currentRaw = static_cast<uint16_t>(250 + (r >> 8) % 170);
          h.unixTimeS = secs;
          frame = fx::TelemetryFrame(counter, fx::kPayloadObc, fx::kMsgObcHousekeeping, h.Fields());
        }
      }
      w.Frame(fx::kCommandData, frame);
    }
  }
  // All passes come back as one buffer, so the memory used grows with `passes`.
  return w.Bytes();
}

}  // namespace vorna3::bench
