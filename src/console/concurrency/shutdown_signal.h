// The console's one "closing" signal: raised once, never lowered, seen by
// every pool built on it and by any wait that must not outlast the console
// (a batch's own pool, a bounded wait for replies).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace deskmora {

class ShutdownSignal {
 public:
  ShutdownSignal() = default;
  ShutdownSignal(const ShutdownSignal&) = delete;
  ShutdownSignal& operator=(const ShutdownSignal&) = delete;

  // Raises the signal and wakes every wait_until(); any thread, any number
  // of times.
  void raise();
  bool raised() const { return raised_.load(std::memory_order_acquire); }
  // Waits until the signal is raised or `deadline` passes; true when raised.
  bool wait_until(std::chrono::steady_clock::time_point deadline) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable raised_wake_;
  std::atomic<bool> raised_{false};
};

}  // namespace deskmora
