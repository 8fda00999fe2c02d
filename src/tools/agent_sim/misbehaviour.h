// What a hostile simulated agent does wrong over HTTP (after verifying the
// request), and the hooks that make it do so around the agent's core.
#pragma once

#include <optional>
#include <string>

#include "agent/http_api.h"

namespace agent_sim {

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

struct SimOptions;

// Carries out each simulated computer's misbehaviour (its desktop's state).
class MisbehaviourHooks : public agent::ServeHooks {
 public:
  MisbehaviourHooks(const SimOptions& options, const std::atomic<bool>& stopping)
      : options_(options), stopping_(stopping) {}
  bool step_in(agent::Agent& agent, Moment moment, httplib::Response& res) override;
  bool send_screen(agent::Agent& agent, std::string& jpeg, httplib::Response& res) override;

 private:
  const SimOptions& options_;
  const std::atomic<bool>& stopping_;
};

}  // namespace agent_sim
