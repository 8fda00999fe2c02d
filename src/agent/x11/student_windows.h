// Everything the student sees of the agent on an X display, drawn: the
// panels (message, consent question, session mark, power warning) and the
// lock, on one connection and one thread of their own. What is shown when
// is StudentScreen's; calls to it come from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/steady_clock.h"
#include "agent/student_screen.h"
#include "agent/x11/screen_capture.h"

namespace agent::x11 {

class StudentWindows {
 public:
  // `monitors` gives the current monitors (the primary first); `carry_out`
  // runs when a power warning has counted down. Throws std::runtime_error
  // when the display can't be opened.
  StudentWindows(const std::string& display_name, std::function<std::vector<Monitor>()> monitors,
                 std::function<void(PowerCommand)> carry_out, SteadyClock clock = steady_seconds);
  ~StudentWindows();
  StudentWindows(const StudentWindows&) = delete;
  StudentWindows& operator=(const StudentWindows&) = delete;

  StudentScreen& screen() { return screen_; }

  // For tests: whether the lock is up and holds both grabs.
  bool locked_and_grabbed();

 private:
  class Surface;  // what only the thread touches
  void run();
  void wake();

  std::unique_ptr<Surface> surface_;
  int wake_[2] = {-1, -1};
  StudentScreen screen_;
  std::thread thread_;
};

}  // namespace agent::x11
