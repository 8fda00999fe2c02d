// The one way a worker hands its result to the UI thread. The worker pushes a
// typed event (UiEvent) here; the UI thread's drain takes the events in the
// order they were pushed and gives each to the subscribers of its kind. Each
// part of the console subscribes to the results of the work it submits and
// holds its subscriptions as long as it lives, so a result goes back to
// whoever asked and is dropped once its owner has gone; a Completion (a
// result bound to one window) runs unless its owner has gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "console/app/classroom/ui_events.h"
#include "console/concurrency/shutdown_signal.h"

namespace deskmora {

class UiEventBus;

// A handler on the bus, removed when this goes (or on reset()).
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& other) noexcept : bus_(std::exchange(other.bus_, nullptr)), id_(other.id_) {}
  Subscription& operator=(Subscription&& other) noexcept;
  ~Subscription() { reset(); }
  void reset();

 private:
  friend class UiEventBus;
  Subscription(UiEventBus* bus, std::uint64_t id) : bus_(bus), id_(id) {}
  UiEventBus* bus_ = nullptr;
  std::uint64_t id_ = 0;
};

class UiEventBus : public UiEventQueue {
 public:
  // Runs an action on the UI thread at its next turn; safe from any thread.
  using PostToUi = std::function<void(std::function<void()> action)>;

  // Drains nothing once `closing` is raised. With `post_to_ui`, the first
  // event pushed after a drain found the queue empty asks the UI thread for
  // a drain (drain_soon); without it the events wait for a drain by hand.
  explicit UiEventBus(const ShutdownSignal& closing, PostToUi post_to_ui = {});
  // Subscriptions must not outlive the bus.
  ~UiEventBus();
  UiEventBus(const UiEventBus&) = delete;
  UiEventBus& operator=(const UiEventBus&) = delete;

  // `handler` for every event of kind `Kind` drained from now on.
  template <class Kind>
  Subscription subscribe(std::function<void(const Kind&)> handler) {
    return _add(index_of<Kind>(), [handler = std::move(handler)](const UiEvent* event) {
      handler(std::get<Kind>(*event));
    });
  }
  // `action` after every drain that ran to its end.
  Subscription after_drain(std::function<void()> action);

  // Queues `run` (bound to its owner's lifetime) as a Completion. Any thread.
  void complete(std::function<void()> run) { push(Completion{std::move(run)}); }
  // Asks the UI thread to drain at its next turn. Any thread.
  void drain_soon();
  // UI thread: every event queued, each to its subscribers. False, taking
  // nothing more, when the console is closing or a drain is already under
  // way (one started from a nested event loop leaves the events to it).
  bool drain();
  // UI thread: drain() when only unannounced events are waiting (no drain
  // was asked for them); false, doing nothing, otherwise. The UI's own
  // timers call it, so such an event waits at most until their next turn.
  bool drain_unannounced() { return unannounced() && drain(); }
  // UI thread: one event to the subscribers of its kind. A handler that
  // throws is reported on standard error and stops no other handler.
  void handle(const UiEvent& event);

  // Told at the start of every drain, and after each event handled with how
  // long its handlers held the UI thread (for measurements).
  struct DrainObserver {
    std::function<void()> drain_started;
    std::function<void(const UiEvent& event, double handler_ms)> event_handled;
  };
  DrainObserver observer;

 private:
  friend class Subscription;
  // The variant index of after-drain actions.
  static constexpr std::size_t AFTER_DRAIN = std::variant_size_v<UiEvent>;

  template <class Kind, std::size_t I = 0>
  static constexpr std::size_t index_of() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, UiEvent>, Kind>) {
      return I;
    } else {
      return index_of<Kind, I + 1>();
    }
  }

  struct Handler {
    std::uint64_t id;
    std::size_t kind;
    // Given the event; nothing for an after-drain action.
    std::function<void(const UiEvent*)> run;
  };
  Subscription _add(std::size_t kind, std::function<void(const UiEvent*)> run);
  void _remove(std::uint64_t id);
  void _run(std::size_t kind, const UiEvent* event);

  const ShutdownSignal& closing_;
  PostToUi post_to_ui_;
  std::vector<Handler> handlers_;
  std::uint64_t next_id_ = 0;
  bool draining_ = false;
  // Drains asked for from a worker find the bus gone and do nothing.
  std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

}  // namespace deskmora
