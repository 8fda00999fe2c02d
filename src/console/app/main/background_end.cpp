#include "console/app/main/background_end.h"

#include <tk.h>

#include <exception>
#include <string>

#include "console/app/main_window/classroom_commands.h"
#include "console/log/log.h"

namespace deskmora {

BackgroundEnd::~BackgroundEnd() {
  // Bounded by a poll step of the transfers, not by the agents: the
  // signal cuts every request under way, a batch's own included, and no
  // batch starts another.
  context_.closing.raise();
  context_.workers.shutdown(true);
  try {
    // Wake-ups the tasks posted for the window reach it while it still
    // exists, and find it closing. Only once its root is gone: until then
    // a due timer could open a box and wait for the teacher.
    if (Tk_GetNumMainWindows() == 0) {
      while (Tcl_DoOneEvent(TCL_DONT_WAIT) != 0) {
      }
    }
    log_batches_left(context_);
  } catch (const std::exception& error) {
    logging::report(std::string("ending the background work failed: ") + error.what());
  } catch (...) {
    logging::report("ending the background work failed");
  }
}

}  // namespace deskmora
