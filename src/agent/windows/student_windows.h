// Everything the student sees of the agent on a Windows desktop, drawn: the
// panels (message, consent question, session mark, power warning) and the
// lock over every monitor, on one thread of their own with its message
// loop. What is shown when is StudentScreen's; calls to it come from any
// thread.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/steady_clock.h"
#include "agent/student_screen.h"
#include "agent/windows/frame_source.h"

namespace agent::windows {

// The family of the Thai font shipped in the program's fonts/ folder and
// registered for this process (console/platform/private_fonts.h).
inline constexpr const wchar_t* THAI_FONT_FAMILY = L"Laksaman";

class StudentWindows {
 public:
  // `monitors` gives the current monitors (the primary first); `carry_out`
  // runs when a power warning has counted down. Throws std::runtime_error
  // when the windows' thread can't start.
  StudentWindows(std::function<std::vector<MonitorArea>()> monitors, std::function<void(PowerCommand)> carry_out,
                 SteadyClock clock = steady_seconds);
  ~StudentWindows();
  StudentWindows(const StudentWindows&) = delete;
  StudentWindows& operator=(const StudentWindows&) = delete;

  StudentScreen& screen() { return screen_; }

  // For tests: whether the lock is up with its keyboard hook.
  bool locked_and_hooked();

 private:
  class Surface;  // what only the thread touches
  void run(std::promise<void>& started);
  void wake();

  std::function<std::vector<MonitorArea>()> monitors_;
  std::unique_ptr<Surface> surface_;
  std::atomic<unsigned long> thread_id_{0};
  StudentScreen screen_;
  std::thread thread_;
};

}  // namespace agent::windows
