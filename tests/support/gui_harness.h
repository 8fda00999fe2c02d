// Helpers for in-process GUI tests: an interpreter with Tk on the test's
// display, and pumping the event loop until a condition holds.
#pragma once

#include <gtest/gtest.h>
#include <tcl.h>
#include <tk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "console/ui/interp.h"
#include "support/temp_dir.h"

namespace deskmora::testing {

inline std::unique_ptr<ui::Interp> make_tk_interp() {
  static const bool found = [] {
    Tcl_FindExecutable("/proc/self/exe");
    return true;
  }();
  (void)found;
  if (std::getenv("DISPLAY") == nullptr) {
    throw std::runtime_error("GUI tests need a display: run them under scripts/with-xvfb");
  }
  return ui::Interp::create_tk("Deskmora");
}

// Runs the event loop until `done` holds or `timeout` passes; true when it held.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

// Runs the event loop for `duration`, whatever happens.
inline void pump_for(std::chrono::milliseconds duration) {
  pump_until([] { return false; }, duration);
}

inline std::string tcl(ui::Interp& interp, std::initializer_list<ui::TclObj> words) {
  return ui::to_utf8(interp.call(words).get());
}

}  // namespace deskmora::testing
