// The UI event queue: workers push events, the UI thread drains them in the
// order they were pushed. `Event` is the consumer's own event type (a
// std::variant of one record per kind, say).
//
// The consumer is woken, not polled: an event pushed into a queue that nobody
// has been woken for yet calls the waker, and the next ones of the burst call
// nothing until a try_pop has found the queue empty again. A consumer that
// pops until it finds nothing is therefore woken once per burst, and never
// misses an event that came after its last look.
//
// An event that can wait (a result that changes nothing the consumer shows
// at once) is pushed unannounced: it calls no waker and rides with the next
// burst, or with a drain the consumer runs on its own rhythm once
// unannounced() says such events are waiting.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace deskmora {

template <class Event>
class EventQueue {
 public:
  // Safe from any thread.
  void push(Event event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    wake_locked();
  }
  // Queues `event` without waking the consumer. Safe from any thread.
  void push_unannounced(Event event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  // True when events are waiting and no wake was asked for since the
  // consumer last found the queue empty: only unannounced pushes came.
  bool unannounced() const {
    std::lock_guard lock(mutex_);
    return !events_.empty() && !woken_;
  }
  // The oldest event, or nothing when empty. Never blocks.
  std::optional<Event> try_pop() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) {
      woken_ = false;
      return std::nullopt;
    }
    std::optional<Event> event(std::move(events_.front()));
    events_.pop_front();
    return event;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }
  // What a push calls to wake the consumer (empty: nothing), at once when
  // events are already waiting. It runs with the queue's lock held, on the
  // pushing thread, so it must only hand the wake on (post it to the
  // consumer's thread), never touch the queue; once this returns with an
  // empty one, no push is still calling the old one.
  void set_waker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
    woken_ = false;
    if (!events_.empty()) wake_locked();
  }

 private:
  void wake_locked() {
    if (woken_ || !waker_) return;
    woken_ = true;
    waker_();
  }

  mutable std::mutex mutex_;
  std::deque<Event> events_;
  std::function<void()> waker_;
  bool woken_ = false;  // the waker was called since the consumer last found the queue empty
};

}  // namespace deskmora
