#include "console/ui/box_queue.h"

#include <utility>

namespace deskmora::ui {

BoxQueue::BoxQueue(Interp& interp, TimerScheduler& timers) : interp_(interp), timer_(timers) {}

void BoxQueue::post(const Widget& owner, BoxKind kind, std::string title, std::string message) {
  interp_.assert_ui_thread();
  waiting_.push_back(Box{owner.path(), kind, std::move(title), std::move(message)});
  // A box open now takes the next one itself once it is dismissed.
  if (!showing_ && !timer_.pending()) timer_.start(0, [this] { _show_waiting(); });
}

void BoxQueue::clear() {
  waiting_.clear();
  timer_.cancel();
}

void BoxQueue::_show_waiting() {
  if (showing_) return;
  showing_ = true;
  const std::weak_ptr<char> alive = alive_;
  while (!waiting_.empty()) {
    Box box = std::move(waiting_.front());
    waiting_.pop_front();
    Widget owner(interp_, box.owner);
    if (!owner.exists()) owner = Widget::root(interp_);
    if (!owner.exists()) {
      waiting_.clear();
      break;
    }
    show_box(owner, box.kind, box.title, box.message);
    if (alive.expired()) return;
  }
  showing_ = false;
}

}  // namespace deskmora::ui
