// How the simulated classroom answers discovery around the agent's core
// responder: computers that are away answer nothing, and with --hostile each
// classroom computer's good reply comes among bad datagrams.
#pragma once

#include <string>
#include <vector>

#include "agent/discovery_responder.h"
#include "tools/agent_sim/classroom.h"

namespace agent_sim {

// A hostile agent's bad datagrams around its good reply: `before` go out
// first, then the good reply, then `after`. Each of them must be skipped by
// the console; those that could become a record carry a decoy control port,
// so a record that slipped through shows up as an extra device.
struct HostileDatagrams {
  std::vector<std::string> before;
  std::vector<std::string> after;
};
HostileDatagrams hostile_datagrams(SimulatedComputer& computer, const lan_protocol::Value& request_nonce);

class ClassroomDiscovery : public agent::DiscoveryHooks {
 public:
  // `hostile_up_to`: computers numbered up to this send bad datagrams too
  // (0: none).
  ClassroomDiscovery(const Classroom& classroom, const Classroom& extra, int hostile_up_to);
  bool answers(agent::Agent& agent) override;
  void send_reply(agent::Agent& agent, const std::string& good, const lan_protocol::Value& request_nonce,
                  const std::function<void(const std::string&)>& send) override;

  // The agents in the order they answer: the classroom, then the extra ones.
  std::vector<agent::Agent*> agents() const;

 private:
  SimulatedComputer& computer_of(agent::Agent& agent);

  const Classroom& classroom_;
  const Classroom& extra_;
  int hostile_up_to_;
};

}  // namespace agent_sim
