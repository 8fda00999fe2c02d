// Background work that reports back as one typed event: run it on a worker
// and push exactly one event onto the UI event bus (ui_event_bus.h), its
// result or its failure, for the part that subscribed to that kind.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "console/app/classroom/ui_events.h"
#include "console/concurrency/thread_pool.h"

namespace deskmora {

// Submits `work` (returning a UiEvent) to `pool`; on a worker, posts what it
// returns, or `on_error(text)` when it throws (the exception's what(), or
// `fallback_error` for a throw of something that is not a std::exception).
// Returns false, running nothing, when the pool takes no more work (a window
// that is closing).
template <class Work, class OnError>
std::function<void()> posting_task(UiEventQueue& events, Work work, OnError on_error, std::string fallback_error) {
  return [&events, work = std::move(work), on_error = std::move(on_error),
          fallback_error = std::move(fallback_error)]() mutable {
    try {
      UiEvent event = work();
      if (waits_for_next_drain(event)) {
        events.push_unannounced(std::move(event));
      } else {
        events.push(std::move(event));
      }
    } catch (const std::exception& error) {
      events.push(on_error(std::string(error.what())));
    } catch (...) {
      events.push(on_error(fallback_error));
    }
  };
}

template <class Work, class OnError>
bool run_in_background(ThreadPool& pool, UiEventQueue& events, Work work, OnError on_error,
                       std::string fallback_error) {
  return pool.submit(posting_task(events, std::move(work), std::move(on_error), std::move(fallback_error)));
}

// The same on the pool's shared lane, for bulk work queued for `owner` (a
// computer's address): it never holds up the general lane, and one owner
// never holds more than its share of the shared one.
template <class Work, class OnError>
bool run_shared_in_background(ThreadPool& pool, const std::string& owner, UiEventQueue& events, Work work,
                              OnError on_error, std::string fallback_error) {
  return pool.submit_shared(owner,
                            posting_task(events, std::move(work), std::move(on_error), std::move(fallback_error)));
}

}  // namespace deskmora
