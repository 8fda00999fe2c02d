// A timer scheduler whose clock the test moves: windows built on it run their
// 100 ms drains, 4 s discovery rhythm and relayout delays when the test says
// so, not when the wall clock does, so timing is checked exactly and fast.
#pragma once

#include <tcl.h>

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <map>
#include <utility>

#include "console/ui/timer.h"

namespace deskmora::testing {

class ManualTimers final : public ui::TimerScheduler {
 public:
  Token schedule(int delay_ms, Callback callback, void* data) override {
    const std::uintptr_t id = ++next_id_;
    due_.emplace(std::make_pair(now_ms_ + delay_ms, id), Pending{callback, data});
    return reinterpret_cast<Token>(id);
  }

  void cancel(Token token) override {
    const auto id = reinterpret_cast<std::uintptr_t>(token);
    for (auto it = due_.begin(); it != due_.end(); ++it) {
      if (it->first.second == id) {
        due_.erase(it);
        return;
      }
    }
  }

  // Moves the clock `by` forward, firing on the way every timer that comes
  // due (in due order, ties in the order they were started), also those that
  // fired timers start. Tk's own pending work (geometry, redraws, idle
  // callbacks) is served before each timer and at the end, as the event loop
  // would.
  void advance(std::chrono::milliseconds by) {
    const std::int64_t target = now_ms_ + by.count();
    serve_tk();
    while (!due_.empty() && due_.begin()->first.first <= target) {
      auto first = due_.begin();
      now_ms_ = first->first.first;
      const Pending pending = first->second;
      due_.erase(first);
      pending.callback(pending.data);
      serve_tk();
    }
    // A nested advance (inside a modal dialog an outer one opened) may have
    // gone further already: the clock never runs back.
    now_ms_ = std::max(now_ms_, target);
  }

  // The scheduler's clock in milliseconds since it was made.
  std::int64_t now_ms() const { return now_ms_; }
  std::size_t pending() const { return due_.size(); }

  // Tk's pending events and idle callbacks, none of which waits.
  static void serve_tk() {
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
    }
  }

 private:
  struct Pending {
    Callback callback;
    void* data;
  };
  std::int64_t now_ms_ = 0;
  std::uintptr_t next_id_ = 0;
  std::map<std::pair<std::int64_t, std::uintptr_t>, Pending> due_;
};

}  // namespace deskmora::testing
