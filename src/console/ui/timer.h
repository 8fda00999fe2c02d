// One-shot, cancellable UI-thread timers that their owner cancels when it
// goes, and the zero-delay hand-off of work from a worker to the UI thread.
#pragma once

#include <tcl.h>

#include <functional>
#include <memory>

namespace deskmora::ui {

class Timer {
 public:
  Timer() = default;
  ~Timer() { cancel(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Runs `action` once after `delay_ms` on this thread's event loop; a timer
  // still pending is cancelled first. `action` may start this timer again.
  // An exception from it is reported on standard error.
  void start(int delay_ms, std::function<void()> action);
  // Does nothing when nothing is pending.
  void cancel();
  bool pending() const { return token_ != nullptr; }

 private:
  static void fire(ClientData data);

  Tcl_TimerToken token_ = nullptr;
  std::function<void()> action_;
};

// Queues `action` to run on the thread `target` (the UI thread) as soon as
// its event loop turns, and wakes that loop at once. Safe from any thread.
// The action is dropped unrun when the loop never serves it.
void post_to_thread(Tcl_ThreadId target, std::function<void()> action);

// A token that a window holds while it lives; work handed to the UI thread
// through guard() is dropped when the window is already gone.
class Lifeline {
 public:
  Lifeline() : alive_(std::make_shared<char>(0)) {}
  std::function<void()> guard(std::function<void()> action) const {
    return [weak = std::weak_ptr<char>(alive_), action = std::move(action)] {
      if (weak.lock()) action();
    };
  }

 private:
  std::shared_ptr<char> alive_;
};

}  // namespace deskmora::ui
