// Shared by the live reception tests: a small EPS frame, and a capture read
// back as "Open Kissfile" reads it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/session.h"
#include "support/capture_builder.h"

namespace vorna3 {

// EPS message 240 with bus current raw `current`.
inline std::vector<uint8_t> Eps(uint8_t counter, int16_t current = 100) {
  return fixture::TelemetryFrame(counter, 46, 240, fixture::EpsPower{current, 900, 810}.Fields());
}

// What a reader of the capture sees: the session as "Open Kissfile" leaves it.
struct Reread {
  explicit Reread(const std::string& capture) {
    OpenKissfile(session, [&] { return std::optional(std::vector{capture}); });
  }
  Session session{QLocale::c()};
};

}  // namespace vorna3
