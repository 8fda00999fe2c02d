// The classroom's discovery side: one socket on 0.0.0.0:discovery-port takes
// the console's broadcasts; every verified "discover" request gets one signed
// "device" reply per present agent, sent from that agent's own address.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lan_protocol/json_value.h"
#include "tools/agent_sim/classroom.h"
#include "tools/agent_sim/request_log.h"
#include "tools/agent_sim/udp.h"

namespace agent_sim {

// The signed reply of `agent` to the request nonce (compact text).
std::string device_reply(Agent& agent, const SimOptions& options, const lan_protocol::Value& request_nonce);

// A hostile agent's bad datagrams around its good reply: `before` go out
// first, then the good reply, then `after`. Each of them must be skipped by
// the console; those that could become a record carry a decoy control port,
// so a record that slipped through shows up as an extra device.
struct HostileDatagrams {
  std::vector<std::string> before;
  std::vector<std::string> after;
};
HostileDatagrams hostile_datagrams(Agent& agent, const SimOptions& options, const lan_protocol::Value& request_nonce);

class DiscoveryResponder {
 public:
  // Binds every socket now; throws std::runtime_error when one can't be bound.
  // `extra` are the load agents (load_agents.h), answered after the others.
  DiscoveryResponder(const SimOptions& options, const std::vector<std::unique_ptr<Agent>>& agents, RequestLog& log,
                     const std::vector<std::unique_ptr<Agent>>* extra = nullptr);
  ~DiscoveryResponder();

  void start();
  void stop();
  int port() const { return socket_.port(); }

 private:
  void run();
  void answer(const Udp::Received& request);

  const SimOptions& options_;
  const std::vector<std::unique_ptr<Agent>>& agents_;
  RequestLog& log_;
  Udp socket_;
  std::vector<std::unique_ptr<Udp>> agent_sockets_;
  const std::vector<std::unique_ptr<Agent>>* extra_;
  std::map<std::string, std::unique_ptr<Udp>> extra_sockets_;  // one per address
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace agent_sim
