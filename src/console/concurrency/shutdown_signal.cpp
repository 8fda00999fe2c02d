#include "console/concurrency/shutdown_signal.h"

namespace deskmora {

void ShutdownSignal::raise() {
  {
    // Under the lock, so a waiter between its check and its sleep can't
    // miss the wake-up.
    std::lock_guard lock(mutex_);
    raised_.store(true, std::memory_order_release);
  }
  raised_wake_.notify_all();
}

bool ShutdownSignal::wait_until(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  return raised_wake_.wait_until(lock, deadline, [this] { return raised(); });
}

}  // namespace deskmora
