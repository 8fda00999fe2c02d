#include "lan_protocol/clock.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace lan_protocol {
namespace {

// The clock is shared by every thread that signs; tests swap it while other
// threads may be reading it, so it is held by a shared pointer under a lock
// and called outside the lock.
struct ClockSlot {
  std::mutex lock;
  std::shared_ptr<const WallClock> clock;  // nullptr: the system clock
};

ClockSlot& slot() {
  static ClockSlot instance;
  return instance;
}

}  // namespace

double system_wall_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

double wall_seconds() {
  std::shared_ptr<const WallClock> clock;
  {
    std::lock_guard guard(slot().lock);
    clock = slot().clock;
  }
  return clock ? (*clock)() : system_wall_seconds();
}

void set_wall_clock(WallClock clock) {
  auto held = clock ? std::make_shared<const WallClock>(std::move(clock)) : nullptr;
  std::lock_guard guard(slot().lock);
  slot().clock = std::move(held);
}

void reset_wall_clock() { set_wall_clock(nullptr); }

std::int64_t wall_whole_seconds() {
  double t = std::trunc(wall_seconds());
  // Only a test clock can leave the int64 range; clamp instead of overflowing.
  constexpr double limit = 9.2e18;
  if (std::isnan(t)) return 0;
  if (t >= limit) return std::numeric_limits<std::int64_t>::max();
  if (t <= -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(t);
}

}  // namespace lan_protocol
