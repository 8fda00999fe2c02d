// The monotonic clock of the agent's timers (locks, sessions, consent
// deadlines), handed in so tests can set it.
#pragma once

#include <functional>

namespace agent {

// Seconds of a monotonic clock; only differences mean anything.
using SteadyClock = std::function<double()>;

// std::chrono::steady_clock in seconds.
double steady_seconds();

}  // namespace agent
