// The console's window mode: builds the main window, runs its event loop until
// it is closed, and returns the exit status (0, or non-zero with a message on
// standard error when the window cannot be made, e.g. without a display).
#pragma once

namespace deskmora {

int run_main_window(const char* argv0);

}  // namespace deskmora
