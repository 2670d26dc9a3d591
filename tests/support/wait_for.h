// Waiting for what the event loop brings about (a socket's bytes, a signal,
// a process that ends), never longer than a limit.
#pragma once

#include <functional>

namespace vorna3::support {

// Runs the event loop (posted events and deferred deletes included) until
// `done` holds or `timeoutMs` have passed. Returns whether `done` held.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

}  // namespace vorna3::support
