// Starts deskmora-agent-sim as a child process for tests and benchmarks,
// waits until every agent listens, and stops it again (SIGTERM, then
// SIGKILL) when the object goes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "lan_protocol/json_value.h"

namespace agent_sim {

class SimProcess {
 public:
  // `args` are the simulator's options (key, count, ports, ...); the log,
  // control FIFO, ready file and --run-seconds (a safety net, so a
  // forgotten simulator stops by itself) are added here. Throws
  // std::runtime_error when it doesn't come up within `ready_timeout`.
  explicit SimProcess(std::vector<std::string> args, double run_seconds = 180, double ready_timeout = 30);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // The ready file: pid, ports and one description per agent ("agents").
  const lan_protocol::Object& ready() const { return ready_; }
  // The port the agents answer discovery on (the one the system chose when
  // started with --discovery-port 0).
  int discovery_port() const;
  const std::string& log_path() const { return log_path_; }

  // Sends one control command and waits until the log acknowledges it.
  // Returns whether it was carried out.
  bool control(const std::string& command, double timeout = 5);

  // The log's lines read so far, each a JSON object.
  std::vector<lan_protocol::Object> log_entries() const;

  // Stops the simulator; returns its exit status (or -1).
  int stop();

  // The simulator's path in the build.
  static std::string binary();

 private:
  pid_t pid_ = -1;
  std::string dir_;
  std::string log_path_;
  std::string control_path_;
  lan_protocol::Object ready_;
};

// Whether this process runs inside the private network namespace that
// scripts/netns-run makes: DESKMORA_IN_NETNS=1 and no interface but lo (asked
// of the process's own namespace; /sys may show the host's). Only there may a
// test or benchmark use the default broadcast address.
bool inside_private_namespace();

}  // namespace agent_sim
