// The UI event queue: workers push events, the UI thread drains them in the
// order they were pushed. `Event` is the consumer's own event type (a
// std::variant of one record per kind, say).
#pragma once

#include <cstddef>
#include <deque>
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
  }
  // The oldest event, or nothing when empty. Never blocks.
  std::optional<Event> try_pop() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    std::optional<Event> event(std::move(events_.front()));
    events_.pop_front();
    return event;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Event> events_;
};

}  // namespace deskmora
