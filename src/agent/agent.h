// One student computer as the console sees it: its identity, its replay
// guard, the state of its lock and remote-control session, and the answers
// of the wire's operations, carried out on its Desktop. No sockets here: the
// HTTP API and the discovery responder call these.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "agent/desktop.h"
#include "agent/steady_clock.h"
#include "lan_protocol/json_value.h"
#include "lan_protocol/replay_guard.h"

namespace agent {

// What the console reads about the computer, fixed while the agent runs.
struct AgentIdentity {
  std::string access_key_hash;  // signs and verifies everything
  std::string device_id;
  std::string computer_name;
  std::string school_name;
  std::string room_name;
  std::string address;  // served and answered from ("0.0.0.0": every interface)
  int control_port = 0;
  std::string platform;  // "simulated", "linux-x11", ...
};

// Lock and session limits of the wire.
inline constexpr double SESSION_SECONDS = 15 * 60;
inline constexpr double DEFAULT_LOCK_SECONDS = 300;
inline constexpr double MOST_LOCK_SECONDS = 1800;
inline constexpr double CONSENT_SECONDS = 50;  // the console's wait for the student

// An answer of the API: the HTTP status and its JSON object.
struct Reply {
  int status = 200;
  lan_protocol::Object body;
};

// {"ok":false,"message":...} with `status`.
Reply refusal(int status, const std::string& message);

class Agent {
 public:
  Agent(AgentIdentity identity, Desktop& desktop, SteadyClock clock = steady_seconds);
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  const AgentIdentity& identity() const { return identity_; }
  Desktop& desktop() { return desktop_; }
  lan_protocol::ReplayGuard& replay_guard() { return replay_guard_; }

  // The device description of a discovery reply and of /api/status.
  lan_protocol::Object description();

  // GET /api/status.
  Reply status();
  // GET /api/screen: the JPEG, or the refusal of a monitor that isn't there
  // or of a desktop that can't capture.
  struct Screen {
    std::optional<Reply> refusal;
    std::string jpeg;
  };
  Screen screen(int width, int quality, int monitor);
  // POST /api/command with its body object.
  Reply command(const lan_protocol::Object& body);
  // POST /api/remote/request: holds until the student answers. `withdrawn`
  // tells whether the console has given the request up.
  Reply remote_request(const lan_protocol::Object& body, const std::function<bool()>& withdrawn);
  Reply remote_event(const lan_protocol::Object& body);
  Reply remote_stop(const lan_protocol::Object& body);

  // Ends a session that has run its time; the agent's loop calls this
  // often (every request does too), so the student's mark goes on time.
  void settle();
  // What a fresh start leaves: no lock, message, session or pending power.
  void forget_state();

  // Counts for the status: control requests still waiting for their
  // student, and input events carried out.
  int requests_waiting();

 private:
  // command() before refusals of the desktop become replies.
  Reply carry_out_command(const lan_protocol::Object& body);
  // Ends the session under the lock; true when one ran. The desktop is told
  // afterwards, outside the lock.
  bool end_session_locked();
  void settle_locked(double now, bool& ended);

  const AgentIdentity identity_;
  Desktop& desktop_;
  SteadyClock clock_;
  lan_protocol::ReplayGuard replay_guard_;

  std::mutex lock_;
  double locked_until_ = 0;  // steady; locked while now < locked_until_
  std::string lock_message_;
  std::string last_message_;
  std::string remote_token_;  // non-empty while a session runs
  double remote_until_ = 0;
  std::string teacher_label_;
  int requests_waiting_ = 0;
  std::int64_t event_count_ = 0;
  std::string pending_power_;  // "restart" or "shutdown" once ordered
};

}  // namespace agent
