// What the student sees of the agent and when, the same on every system:
// the teacher's message, the lock and its end, the consent question with
// its answer, the mark of a running session and the countdown of a restart
// or shutdown. The calls come from any thread and are handed to the
// windows' own thread, whose loop calls run() with its StudentSurface.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "agent/desktop.h"
#include "agent/steady_clock.h"
#include "agent/student_surface.h"
#include "agent/window_tasks.h"

namespace agent {

class StudentScreen {
 public:
  // `carry_out` runs on the windows' thread when a power warning has counted
  // down; what is shown is raised again every `keep_on_top_seconds`; `wake`
  // (from any thread) makes the windows' thread call run() soon.
  StudentScreen(std::function<void(PowerCommand)> carry_out, SteadyClock clock, double keep_on_top_seconds,
                std::function<void()> wake);
  StudentScreen(const StudentScreen&) = delete;
  StudentScreen& operator=(const StudentScreen&) = delete;

  // A new message replaces the one shown.
  void show_message(const std::string& text);
  // Lifts by itself `duration_seconds` from now; a lock while locked takes
  // the new text and time.
  void lock(const std::string& text, double duration_seconds);
  void unlock();
  // Blocks; see Desktop::ask_consent. After stop(): gone.
  ConsentAnswer ask_consent(const std::string& teacher_label, double deadline, const std::function<bool()>& withdrawn);
  void show_session_mark(const std::string& teacher_label, std::function<void()> student_ends);
  void hide_session_mark();
  // POWER_WARNING_SECONDS of countdown, then `carry_out`; a new warning
  // replaces the one counting.
  void warn_power(PowerCommand command);

  // The windows are going: a question still waiting is answered gone.
  void stop();
  bool stopping() const { return stopping_; }

  // On the windows' thread, at each round of its loop: what was handed to
  // it, then the timers (a lock's end, the countdown, raising what is shown
  // again: at once when `something_appeared` above it).
  void run(StudentSurface& surface, bool something_appeared = false);

  // Asks the windows' thread; blocks.
  template <typename T>
  T ask(std::function<T(StudentSurface&)> question) {
    return tasks_.template ask<T>(std::move(question));
  }
  // For tests: the panels shown (message, consent questions, mark, warning).
  int panels_shown();

 private:
  struct Countdown {
    PanelId panel;
    PowerCommand command;
    double at;
    int seconds_shown;
  };
  PanelId open(StudentSurface& surface, PanelKind kind, const PanelPlace& place, const std::string& text,
               std::vector<PanelButton> buttons);
  void close(StudentSurface& surface, std::optional<PanelId>& panel);
  void tick(StudentSurface& surface, bool something_appeared);

  const std::function<void(PowerCommand)> carry_out_;
  const SteadyClock clock_;
  const double keep_on_top_seconds_;
  WindowTasks<StudentSurface> tasks_;
  std::atomic<bool> stopping_{false};

  // The windows' thread's alone.
  PanelId next_panel_ = 1;
  int consents_asked_ = 0;
  std::optional<PanelId> message_, mark_;
  std::set<PanelId> consents_;
  std::optional<double> lock_until_;  // set while locked
  std::optional<Countdown> countdown_;
  double last_raise_ = 0;
};

}  // namespace agent
