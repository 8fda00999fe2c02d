// One-shot, cancellable UI-thread timers that their owner cancels when it
// goes, the scheduler they come due on, and the zero-delay hand-off of work
// from a worker to the UI thread.
#pragma once

#include <tcl.h>

#include <functional>
#include <memory>

namespace deskmora::ui {

// Where timers come due. The console runs on Tcl's own timer queue; tests
// hand their windows a scheduler whose clock they move themselves, so a
// 4-second rhythm is checked without waiting 4 seconds.
class TimerScheduler {
 public:
  using Callback = void (*)(void* data);
  using Token = void*;

  virtual ~TimerScheduler() = default;
  // Calls `callback(data)` once, on the UI thread, `delay_ms` (>= 0) from now.
  virtual Token schedule(int delay_ms, Callback callback, void* data) = 0;
  // Forgets a token that has not fired yet.
  virtual void cancel(Token token) = 0;
};

// Tcl's timer queue (Tcl_CreateTimerHandler), served by the event loop.
TimerScheduler& tcl_timers();

class Timer {
 public:
  explicit Timer(TimerScheduler& scheduler = tcl_timers()) : scheduler_(&scheduler) {}
  ~Timer() { cancel(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Runs `action` once after `delay_ms` on the scheduler's thread; a timer
  // still pending is cancelled first. `action` may start this timer again.
  // An exception from it is reported on standard error.
  void start(int delay_ms, std::function<void()> action);
  // Does nothing when nothing is pending.
  void cancel();
  bool pending() const { return token_ != nullptr; }

 private:
  static void fire(void* data);

  TimerScheduler* scheduler_;
  TimerScheduler::Token token_ = nullptr;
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
