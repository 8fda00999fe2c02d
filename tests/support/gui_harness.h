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
#include <vector>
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
#ifndef _WIN32
  if (std::getenv("DISPLAY") == nullptr) {
    throw std::runtime_error("GUI tests need a display: run them under scripts/with-xvfb");
  }
#endif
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

// The widgets Tab reaches in `toplevel`, one round from its focus, as the
// teacher's Tab key moves it (the window given the display's focus, which a
// window manager would give).
inline std::vector<std::string> tab_sequence(ui::Interp& interp, const std::string& toplevel) {
  tcl(interp, {"focus", "-force", toplevel});
  tcl(interp, {"update"});
  std::vector<std::string> reached;
  for (int step = 0; step < 200; ++step) {
    const std::string at = tcl(interp, {"focus", "-lastfor", toplevel});
    tcl(interp, {"event", "generate", at.empty() ? toplevel : at, "<Tab>"});
    tcl(interp, {"update"});
    const std::string next = tcl(interp, {"focus", "-lastfor", toplevel});
    if (next == toplevel || next == at || (!reached.empty() && next == reached.front())) break;
    reached.push_back(next);
  }
  return reached;
}

// Where `sequence` leaves the window's reading order (top to bottom, and
// left to right along a row: widgets whose heights overlap share a row):
// the first pair out of order, empty when there is none.
inline std::string reading_order_break(ui::Interp& interp, const std::vector<std::string>& sequence) {
  struct Box {
    int x, y, height;
  };
  auto box = [&](const std::string& path) {
    return Box{std::stoi(tcl(interp, {"winfo", "rootx", path})), std::stoi(tcl(interp, {"winfo", "rooty", path})),
               std::stoi(tcl(interp, {"winfo", "height", path}))};
  };
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    const Box a = box(sequence[i - 1]), b = box(sequence[i]);
    const bool same_row = a.y < b.y + b.height && b.y < a.y + a.height;
    if (same_row ? b.x <= a.x : b.y < a.y) return sequence[i - 1] + " before " + sequence[i];
  }
  return {};
}

}  // namespace deskmora::testing
