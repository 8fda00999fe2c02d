// The console context as every fixture and dialog driver of the tests builds
// it, over parts the test owns (its interpreter, timers, store, classroom,
// fakes): one way, so a new service is added here once.
#pragma once

#include <tcl.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "console/app/classroom/ui_event_bus.h"
#include "console/app/context/console_context.h"
#include "console/concurrency/shutdown_signal.h"
#include "console/concurrency/thread_pool.h"
#include "console/ui/timer.h"

namespace deskmora::testing {

// The bus's "drain soon", served on the thread that builds it (the test's,
// which runs the Tcl event loop).
inline UiEventBus::PostToUi post_to_this_thread() {
  return [thread = Tcl_GetCurrentThread()](std::function<void()> action) {
    ui::post_to_thread(thread, std::move(action));
  };
}

// The workers of a test console: they stop with its closing signal.
inline std::unique_ptr<ThreadPool> make_test_workers(const ShutdownSignal& closing, std::size_t threads = 10) {
  return std::make_unique<ThreadPool>(threads, "Deskmora", 0, &closing);
}

inline std::unique_ptr<ConsoleContext> make_test_context(ui::Interp& interp, ui::TimerScheduler& timers,
                                                         ThreadPool& workers, UiEventBus& events,
                                                         ClassroomStore& store, ClassroomModel& classroom,
                                                         ClassroomNetwork& network, ShutdownSignal& closing,
                                                         TeacherConfig config) {
  return std::make_unique<ConsoleContext>(
      ConsoleServices{interp, timers, workers, events, store, classroom, network, closing}, std::move(config));
}

}  // namespace deskmora::testing
