// The agent's discovery side: one socket on 0.0.0.0:discovery-port takes the
// console's broadcasts; every verified "discover" request gets one signed
// "device" reply per answering agent, sent from that agent's own address.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent.h"
#include "agent/request_log.h"
#include "agent/udp.h"
#include "lan_protocol/json_value.h"

namespace agent {

// The signed reply of `agent` to the request nonce (compact text).
std::string device_reply(Agent& agent, const lan_protocol::Value& request_nonce);

// Where a test double may step in (the simulator's absent and hostile
// agents); the real agent has none.
class DiscoveryHooks {
 public:
  virtual ~DiscoveryHooks() = default;
  // Whether `agent` answers at all now.
  virtual bool answers(Agent& agent) = 0;
  // Sends `good` (the reply) through `send`, and whatever else it likes.
  virtual void send_reply(Agent& agent, const std::string& good, const lan_protocol::Value& request_nonce,
                          const std::function<void(const std::string&)>& send) = 0;
};

struct DiscoveryOptions {
  int port = 0;
  std::string access_key_hash;
  // Answer requests from 127.0.0.0/8 only (the simulator: whatever reaches
  // its socket, only this machine is ever answered).
  bool loopback_only = false;
};

class DiscoveryResponder {
 public:
  // Binds every socket now; throws std::runtime_error when one can't be
  // bound. `agents` are answered in their order.
  DiscoveryResponder(DiscoveryOptions options, std::vector<Agent*> agents, RequestLog& log,
                     DiscoveryHooks* hooks = nullptr);
  ~DiscoveryResponder();

  void start();
  void stop();
  int port() const { return socket_.port(); }

 private:
  void run();
  void answer(const Udp::Received& request);

  const DiscoveryOptions options_;
  const std::vector<Agent*> agents_;
  RequestLog& log_;
  DiscoveryHooks* hooks_;
  Udp socket_;
  std::map<std::string, std::unique_ptr<Udp>> reply_sockets_;  // one per address
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace agent
