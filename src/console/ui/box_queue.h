// Message boxes shown one after another from a callback of their own. A box
// runs a nested event loop until it is dismissed; opened from inside a
// handler (the drain of the workers' results) it would hold that handler,
// and everything queued behind it, for as long as the teacher leaves it
// open. Queued here, the box opens once the caller has returned.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "console/ui/dialogs.h"
#include "console/ui/interp.h"
#include "console/ui/timer.h"
#include "console/ui/widget.h"

namespace deskmora::ui {

class BoxQueue {
 public:
  explicit BoxQueue(Interp& interp, TimerScheduler& timers = tcl_timers());
  BoxQueue(const BoxQueue&) = delete;
  BoxQueue& operator=(const BoxQueue&) = delete;

  // Shows the box from a zero-delay timer, after the boxes posted before it
  // have been dismissed, modal to `owner`'s window, or to the main window
  // when that one has gone by then.
  void post(const Widget& owner, BoxKind kind, std::string title, std::string message);
  // Forgets the boxes not shown yet (the console closing).
  void clear();

  std::size_t waiting() const { return waiting_.size(); }
  bool showing() const { return showing_; }

 private:
  struct Box {
    std::string owner;  // the window's path
    BoxKind kind;
    std::string title;
    std::string message;
  };

  void _show_waiting();

  Interp& interp_;
  std::deque<Box> waiting_;
  bool showing_ = false;
  Timer timer_;
  // A box's nested loop may outlive the queue (its window closing the
  // console): the loop that showed it then stops.
  std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

}  // namespace deskmora::ui
