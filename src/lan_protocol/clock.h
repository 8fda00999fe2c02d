// The wall clock that signing reads, behind a seam so tests can set it.
#pragma once

#include <cstdint>
#include <functional>

namespace lan_protocol {

// Seconds since the Unix epoch, with fraction.
using WallClock = std::function<double()>;

double system_wall_seconds();

// The clock that signing and verification use when no `now` is given. Tests
// replace it with set_wall_clock and restore it with reset_wall_clock.
double wall_seconds();
void set_wall_clock(WallClock clock);
void reset_wall_clock();

// wall_seconds() truncated to whole seconds.
std::int64_t wall_whole_seconds();

}  // namespace lan_protocol
