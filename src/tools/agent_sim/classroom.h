// The classroom model: one Agent per simulated student computer, with its
// identity (fixed once built) and its changing state behind its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lan_protocol/json_value.h"
#include "lan_protocol/replay_guard.h"
#include "tools/agent_sim/options.h"
#include "tools/agent_sim/screen_renderer.h"

namespace agent_sim {

// Monotonic seconds: timers of locks, sessions and power cycles.
double steady_seconds();

// What a hostile agent does wrong over HTTP (after verifying the request).
enum class Misbehaviour {
  none,
  stall,            // waits before sending any header
  slow_body,        // a screen sent in small pieces, steadily, over about 4 s
  oversize_screen,  // a screen body of 9 MiB
  png_screen,       // a screen with the content type image/png
  error_message,    // status 503 with a JSON "message"
  error_plain,      // status 500 with a plain-text body
  slow_events,      // each remote input event answered 0 to 60 ms late, at random
  hang_command,     // /api/command waits the stall time before it answers
  sluggish_events,  // each remote input event answered a second late
};
std::optional<Misbehaviour> parse_misbehaviour(const std::string& text);
const char* misbehaviour_name(Misbehaviour m);

struct InputEvent {
  double at = 0;  // monotonic
  int monitor = 0;
  lan_protocol::Object event;
};

// The state that commands change. Copied out under the lock for rendering.
struct AgentState {
  bool logged_in = false;
  std::string student_name;   // shown to the console (Thai or Latin)
  std::string student_latin;  // drawn in the picture
  bool manual_away = false;   // taken away through the control interface
  double power_down_at = 0;   // monotonic; 0: nothing pending
  double power_up_at = 0;
  std::string power_command;  // "restart" or "shutdown" while pending
  double locked_until = 0;    // monotonic; locked while now < locked_until
  std::string lock_message;
  std::string last_message;
  double message_at = 0;
  std::string remote_token;   // non-empty while a session runs
  double remote_until = 0;
  std::string teacher_label;
  int requests_waiting = 0;   // control requests whose student is still deciding
  double pointer_x = 0.5, pointer_y = 0.5;
  std::string typed_text;     // the last characters typed remotely
  std::vector<InputEvent> events;  // the most recent input events
  std::size_t event_count = 0;
  std::optional<Consent> consent;  // overrides the classroom's
  Misbehaviour misbehaviour = Misbehaviour::none;
  std::string last_reply;     // the last good discovery reply sent (hostile replays it)
};

class Agent {
 public:
  Agent(int number, std::string address, int control_port, std::string computer_name, std::string device_id,
        int monitor_count, AgentState initial);

  const int number;  // 1-based
  const std::string address;
  const int control_port;
  const std::string computer_name;
  const std::string device_id;
  const int monitor_count;
  const int hue;  // picture colour, degrees

  lan_protocol::ReplayGuard replay_guard;
  // The kept pictures of an agent among the first --still-screens.
  StillScreen still_screen;

  // Whether the agent is up at `now`: not taken away and not between the
  // end of a restart/shutdown delay and its coming back. Coming back resets
  // the lock, the message and any remote session, as a reboot would.
  bool present(double now);

  // The device description of a discovery reply (and of /api/status).
  lan_protocol::Object description(const SimOptions& options, double now);

  // Runs `fn(state)` under the agent's lock; everything that touches the
  // state goes through here.
  template <typename Fn>
  auto with_state(Fn&& fn) {
    std::lock_guard<std::mutex> hold(lock_);
    settle(steady_seconds());
    return fn(state_);
  }

 private:
  // Lifts expired locks and sessions and finishes a power cycle.
  void settle(double now);

  std::mutex lock_;
  AgentState state_;
};

// Builds the agents: addresses counted up from the base address (skipping
// .0 and .255), computer names, a mix of logged-in and waiting computers
// with Thai and Latin names, every fifth one with two monitors.
std::vector<std::unique_ptr<Agent>> build_classroom(const SimOptions& options);

// The capabilities every simulated agent announces.
lan_protocol::Array agent_capabilities();

// Agents named by SPEC: "all", "N", "N-M" (1-based) or an address.
std::vector<Agent*> select_agents(const std::vector<std::unique_ptr<Agent>>& agents, const std::string& spec);

}  // namespace agent_sim
