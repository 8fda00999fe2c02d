#include "console/concurrency/event_queue.h"

#include <utility>

namespace deskmora {

void EventQueue::push(UiEvent event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

std::optional<UiEvent> EventQueue::try_pop() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return std::nullopt;
  std::optional<UiEvent> event(std::move(events_.front()));
  events_.pop_front();
  return event;
}

std::size_t EventQueue::size() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

}  // namespace deskmora
