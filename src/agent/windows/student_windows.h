// Everything the student sees of the agent on a Windows desktop: the
// teacher's message, the lock over every monitor, the consent question, the
// mark of a running session and the warning before a restart or shutdown.
// One thread of their own runs the windows and their message loop; the
// calls below come from any thread and hand their work to it.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/desktop.h"
#include "agent/steady_clock.h"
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

  // A new message replaces the one shown.
  void show_message(const std::string& text);
  void lock(const std::string& text, double duration_seconds);
  void unlock();
  // Blocks; see Desktop::ask_consent.
  ConsentAnswer ask_consent(const std::string& teacher_label, double deadline, const std::function<bool()>& withdrawn);
  void show_session_mark(const std::string& teacher_label, std::function<void()> student_ends);
  void hide_session_mark();
  void warn_power(PowerCommand command);

  // For tests: whether the lock is up with its keyboard hook, and the number
  // of panels (message, consent questions, mark, warning) shown.
  bool locked_and_hooked();
  int panels_shown();

 private:
  struct Windows;  // what only the thread touches
  void post(std::function<void(Windows&)> task);
  void run(std::promise<void>& started);
  template <typename T>
  T ask(std::function<T(Windows&)> question);

  std::function<std::vector<MonitorArea>()> monitors_;
  std::function<void(PowerCommand)> carry_out_;
  SteadyClock clock_;
  std::unique_ptr<Windows> windows_;
  std::mutex lock_;
  std::deque<std::function<void(Windows&)>> tasks_;
  std::atomic<bool> stopping_{false};
  std::atomic<unsigned long> thread_id_{0};
  std::thread thread_;
};

}  // namespace agent::windows
