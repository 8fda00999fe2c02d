#include "console/app/main/background_end.h"

#include <tk.h>

#include <exception>
#include <optional>
#include <string>
#include <variant>

#include "console/app/classroom/command_replies.h"
#include "console/app/context/activity_log_write.h"
#include "console/log/log.h"

namespace deskmora {

BackgroundEnd::~BackgroundEnd() {
  // Bounded by a poll step of the transfers, not by the agents: the
  // signal cuts every request under way, a batch's own included, and no
  // batch starts another.
  context_.workers.shutdown(true);
  try {
    // Wake-ups the tasks posted for the window reach it while it still
    // exists, and find it closing. Only once its root is gone: until then
    // a due timer could open a box and wait for the teacher.
    if (Tk_GetNumMainWindows() == 0) {
      while (Tcl_DoOneEvent(TCL_DONT_WAIT) != 0) {
      }
    }
    // Every batch sent is in the log, also one the closing cut short or
    // whose result came too late to be shown: what the computers that
    // answered said, and the rest as failures, never as successes.
    while (std::optional<UiEvent> event = context_.events.try_pop()) {
      if (const auto* batch = std::get_if<BatchResultEvent>(&*event)) {
        write_batch_log(context_, *batch, report_batch(batch->outcome, batch->targets.size()));
      }
    }
  } catch (const std::exception& error) {
    logging::report(std::string("ending the background work failed: ") + error.what());
  } catch (...) {
    logging::report("ending the background work failed");
  }
}

}  // namespace deskmora
