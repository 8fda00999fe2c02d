#include "console/app/main/console_entry.h"

#include <tk.h>

#include <exception>
#include <memory>
#include <utility>

#include "console/app/classroom/classroom_network.h"
#include "console/app/context/console_context.h"
#include "console/app/main/background_end.h"
#include "console/app/main/runtime_hook.h"
#include "console/app/main_window/main_window.h"
#include "console/concurrency/thread_pool.h"
#include "console/config/teacher_config.h"
#include "console/log/log.h"
#include "console/platform/close_requests.h"
#include "console/platform/executable_directory.h"
#include "console/platform/private_fonts.h"
#include "console/storage/classroom_store.h"
#include "console/ui/interp.h"
#include "console/ui/timer.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace deskmora {

namespace {

constexpr std::size_t WORKER_THREADS = 10;

// Screen pictures of up to 8 MiB pass through the workers by the hundred:
// blocks of 1 MiB and more get pages of their own, given back when freed
// (glibc's moving threshold would soon put them in the heaps, which keep
// what they grew to), and the threads share two heaps instead of one each.
// Without this a classroom of large pictures grows the console by hundreds
// of MB that it never uses again.
void keep_memory_returnable() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace

int run_main_window(const char* argv0) {
  // Before any thread exists, so that a request to end the session (a
  // signal) is only ever taken by CloseRequests below.
  hold_close_requests();
  keep_memory_returnable();
  Tcl_FindExecutable(argv0);
  // Before Tk makes a font: the Thai family the windows ask for on Windows
  // is the one shipped in fonts/ beside the program.
  const PrivateFonts fonts = add_private_fonts(executable_directory() / "fonts");
  std::unique_ptr<ui::Interp> interp;
  try {
    interp = ui::Interp::create_tk("Deskmora");
  } catch (const std::exception& error) {
    logging::report(std::string("cannot open the main window: ") + error.what());
    return 1;
  }
  try {
    // A data directory that can't be created throws here: the console must
    // not run without a place for its records.
    ClassroomStore store;
    // From here on what goes wrong is kept in the data directory as well:
    // on Windows the console has no standard error.
    logging::open_file(store.directory());
    // The window still opens, in a fallback font that may clip Thai marks.
    for (const std::string& problem : fonts.problems) logging::report("the Thai font: " + problem);
    LanNetwork network;
    // Raised as the window closes; the workers' tasks stop with it.
    ShutdownSignal closing;
    UiEventBus events(closing, [thread = interp->thread_id()](std::function<void()> action) {
      ui::post_to_thread(thread, std::move(action));
    });
    // Its tasks are ended by `background_end` below, before anything they
    // use goes.
    ThreadPool workers(WORKER_THREADS, "Deskmora", 0, &closing);
    ConfigLoad loaded = read_config(store.directory());
    // The defaults hold; the damaged file is kept aside at the next save.
    if (loaded.problem != ConfigProblem::none) logging::report(std::string("config.json: ") + loaded.detail);
    ClassroomModel classroom(store, monotonic_seconds);
    ConsoleContext context({*interp, ui::tcl_timers(), workers, events, store, classroom, network, closing},
                           std::move(loaded.config));
    // The defaults hold and the teacher is told, in the window, why.
    if (!loaded.message.empty()) context.notices.raise(NoticeKind::config_file_set_aside, loaded.message);
    Deskmora window(context);
    // Logging out, shutting down or Ctrl+C close the window as its close
    // button does, on the UI thread: the same releases, log lines and bound.
    const ui::Lifeline window_open;
    const CloseRequests close_requests(
        [thread = interp->thread_id(), close = window_open.guard([&window] { window.close(); })] {
          ui::post_to_thread(thread, close);
        });
    // Last, so it goes first: the workers end (cut short by the closing
    // signal) while the window, the context and what they hold still exist.
    const BackgroundEnd background_end(context);
    // Runs until the root window is gone (close() or any other way).
    while (Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(0);
  } catch (const std::exception& error) {
    logging::report(std::string("the main window failed: ") + error.what());
    logging::close_file();
    return 1;
  }
  logging::close_file();
  return 0;
}

}  // namespace deskmora
