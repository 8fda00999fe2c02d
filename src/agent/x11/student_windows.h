// Everything the student sees of the agent on an X display: the teacher's
// message, the lock, the consent question, the mark of a running session
// and the warning before a restart or shutdown. One connection and one
// thread of their own run the windows; the calls below come from any thread
// and hand their work to it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/desktop.h"
#include "agent/steady_clock.h"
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

  // A new message replaces the one shown.
  void show_message(const std::string& text);
  void lock(const std::string& text, double duration_seconds);
  void unlock();
  // Blocks; see Desktop::ask_consent.
  ConsentAnswer ask_consent(const std::string& teacher_label, double deadline, const std::function<bool()>& withdrawn);
  void show_session_mark(const std::string& teacher_label, std::function<void()> student_ends);
  void hide_session_mark();
  void warn_power(PowerCommand command);

  // For tests: whether the lock is up and holds both grabs, and the number of
  // panels (message, consent questions, mark, warning) shown.
  bool locked_and_grabbed();
  int panels_shown();

 private:
  struct Windows;  // what only the thread touches
  void post(std::function<void(Windows&)> task);
  void run();
  template <typename T>
  T ask(std::function<T(Windows&)> question);

  std::function<std::vector<Monitor>()> monitors_;
  std::function<void(PowerCommand)> carry_out_;
  SteadyClock clock_;
  std::unique_ptr<Windows> windows_;
  std::mutex lock_;
  std::deque<std::function<void(Windows&)>> tasks_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace agent::x11
