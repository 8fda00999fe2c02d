// The UI event queue: workers push tagged events, the UI thread drains them.
#pragma once

#include <any>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace deskmora {

struct UiEvent {
  std::string kind;  // "devices", "discovery_error", "thumbnail", ...
  std::any payload;  // the kind's data
};

class EventQueue {
 public:
  void push(UiEvent event);
  // The oldest event, or nothing when empty. Never blocks.
  std::optional<UiEvent> try_pop();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<UiEvent> events_;
};

}  // namespace deskmora
