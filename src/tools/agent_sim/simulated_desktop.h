// The desktop of one simulated student computer behind the agent's Desktop
// interface: it draws its screen (screen_renderer.h) from what it was told
// to show, answers consent as the classroom's options or the control
// interface say, and goes away for a while after a restart or shutdown.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "agent/desktop.h"
#include "tools/agent_sim/misbehaviour.h"
#include "tools/agent_sim/options.h"
#include "tools/agent_sim/screen_renderer.h"

namespace agent_sim {

// Monotonic seconds: timers of locks, sessions and power cycles.
double steady_seconds();

// What the simulated computer shows and how it behaves; changed by the
// agent's requests and the control interface.
struct SimState {
  bool logged_in = false;
  std::string student_name;   // shown to the console (Thai or Latin)
  std::string student_latin;  // drawn in the picture
  bool manual_away = false;   // taken away through the control interface
  double power_down_at = 0;   // monotonic; 0: nothing pending
  double power_up_at = 0;
  double locked_until = 0;    // monotonic; locked while now < locked_until
  std::string lock_message;
  std::string last_message;
  double message_at = 0;
  bool remote_active = false;
  double pointer_x = 0.5, pointer_y = 0.5;
  std::string typed_text;     // the last characters typed remotely
  std::optional<Consent> consent;  // overrides the classroom's
  Misbehaviour misbehaviour = Misbehaviour::none;
  std::string last_reply;     // the last good discovery reply sent (hostile replays it)
};

class SimulatedDesktop : public agent::Desktop {
 public:
  SimulatedDesktop(int number, std::string computer_name, std::string address, int monitor_count,
                   const SimOptions& options, const std::atomic<bool>& stopping, SimState initial);

  const int number;  // 1-based
  const int hue;     // picture colour, degrees

  // Called when a restart or shutdown is over and the computer is back, as
  // a freshly started agent; set before the agent serves.
  std::function<void()> on_restarted;

  // Whether the computer is up: not taken away and not between the end of
  // the power delay and its coming back. Coming back clears what it showed.
  bool present();

  // Runs `fn(state)` under the lock; everything that touches the state goes
  // through here.
  template <typename Fn>
  auto with_state(Fn&& fn) {
    std::lock_guard<std::mutex> hold(lock_);
    settle(steady_seconds());
    return fn(state_);
  }

  // Sleeps up to `seconds`, waking early when the classroom stops or the
  // computer goes away (a powered-off computer answers nothing more).
  void pause(double seconds);

  int monitor_count() override { return monitor_count_; }
  std::vector<std::string> capabilities() override;
  agent::StudentSession session() override;
  std::string capture(int monitor, int width, int quality) override;
  void show_message(const std::string& text) override;
  void lock(const std::string& text, double duration_seconds) override;
  void unlock() override;
  agent::ConsentAnswer ask_consent(const std::string& teacher_label, double deadline,
                                   const std::function<bool()>& withdrawn) override;
  void session_began(const std::string& teacher_label, std::function<void()> student_ends) override;
  void session_ended() override;
  void inject(const agent::InputEvent& event) override;
  void power(agent::PowerCommand command) override;

 private:
  void settle(double now);

  const std::string computer_name_;
  const std::string address_;
  const int monitor_count_;
  const SimOptions& options_;
  const std::atomic<bool>& stopping_;
  // The kept pictures of a computer among the first --still-screens.
  StillScreen still_screen_;
  std::mutex lock_;
  SimState state_;
};

}  // namespace agent_sim
