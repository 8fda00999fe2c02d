#include "console/app/classroom/ui_event_bus.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "console/log/log.h"

namespace deskmora {

namespace {

// One handler's failure (a store that cannot be written, a widget gone) must
// stop neither the other handlers of its event nor the events behind it.
void run_guarded(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& error) {
    logging::report(std::string("handling a UI event failed: ") + error.what());
  } catch (...) {
    logging::report("handling a UI event failed");
  }
}

}  // namespace

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    bus_ = std::exchange(other.bus_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

void Subscription::reset() {
  if (bus_ != nullptr) std::exchange(bus_, nullptr)->_remove(id_);
}

UiEventBus::UiEventBus(const ShutdownSignal& closing, PostToUi post_to_ui)
    : closing_(closing), post_to_ui_(std::move(post_to_ui)) {
  // The first event of a burst asks for a drain, which takes the whole burst:
  // a still room leaves the UI thread asleep between its rounds.
  if (post_to_ui_) set_waker([this] { drain_soon(); });
}

// No push still calls into this once the waker is gone.
UiEventBus::~UiEventBus() { set_waker({}); }

Subscription UiEventBus::_add(std::size_t kind, std::function<void(const UiEvent*)> run) {
  const std::uint64_t id = ++next_id_;
  handlers_.push_back(Handler{id, kind, std::move(run)});
  return Subscription(this, id);
}

void UiEventBus::_remove(std::uint64_t id) {
  std::erase_if(handlers_, [id](const Handler& handler) { return handler.id == id; });
}

Subscription UiEventBus::after_drain(std::function<void()> action) {
  return _add(AFTER_DRAIN, [action = std::move(action)](const UiEvent*) { action(); });
}

void UiEventBus::drain_soon() {
  if (!post_to_ui_) return;
  post_to_ui_([alive = std::weak_ptr<char>(alive_), this] {
    if (alive.lock()) drain();
  });
}

void UiEventBus::_run(std::size_t kind, const UiEvent* event) {
  // A handler may subscribe or end subscriptions (its own too): the ones to
  // call are taken first, and each is looked up again before its call.
  std::vector<std::uint64_t> ids;
  for (const Handler& handler : handlers_) {
    if (handler.kind == kind) ids.push_back(handler.id);
  }
  for (std::uint64_t id : ids) {
    const auto found =
        std::find_if(handlers_.begin(), handlers_.end(), [id](const Handler& handler) { return handler.id == id; });
    if (found == handlers_.end()) continue;
    const std::function<void(const UiEvent*)> run = found->run;
    run_guarded([&] { run(event); });
  }
}

void UiEventBus::handle(const UiEvent& event) {
  if (const auto* completion = std::get_if<Completion>(&event)) {
    if (completion->run) run_guarded(completion->run);
  } else {
    _run(event.index(), &event);
  }
}

bool UiEventBus::drain() {
  if (closing_.raised() || draining_) return false;
  draining_ = true;
  if (observer.drain_started) observer.drain_started();
  // Events that arrive meanwhile are taken too. No handler opens a modal
  // box here: result boxes open from a callback of their own once the drain
  // has returned, so the room goes on while one stays open.
  while (std::optional<UiEvent> event = try_pop()) {
    const auto began = std::chrono::steady_clock::now();
    handle(*event);
    if (observer.event_handled) {
      observer.event_handled(
          *event, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    if (closing_.raised()) return false;
  }
  draining_ = false;
  _run(AFTER_DRAIN, nullptr);
  return true;
}

}  // namespace deskmora
