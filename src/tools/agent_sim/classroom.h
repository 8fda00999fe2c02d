// The simulated classroom: one SimulatedComputer per student computer, each
// an agent core over a simulated desktop with its own address.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "agent/agent.h"
#include "tools/agent_sim/options.h"
#include "tools/agent_sim/simulated_desktop.h"

namespace agent_sim {

class SimulatedComputer {
 public:
  SimulatedComputer(int number, agent::AgentIdentity identity, int monitor_count, SimState initial,
                    const SimOptions& options, const std::atomic<bool>& stopping);
  SimulatedComputer(const SimulatedComputer&) = delete;
  SimulatedComputer& operator=(const SimulatedComputer&) = delete;

  const int number;  // 1-based
  SimulatedDesktop desktop;
  agent::Agent agent;

  const std::string& address() const { return agent.identity().address; }
  int control_port() const { return agent.identity().control_port; }
  const std::string& computer_name() const { return agent.identity().computer_name; }
};

using Classroom = std::vector<std::unique_ptr<SimulatedComputer>>;

// The identity every simulated agent shares apart from its own names,
// address and port.
agent::AgentIdentity simulated_identity(const SimOptions& options, std::string device_id, std::string computer_name,
                                        std::string address, int control_port);

// Builds the computers: addresses counted up from the base address
// (skipping .0 and .255), computer names, a mix of logged-in and waiting
// computers with Thai and Latin names, every fifth one with two monitors.
Classroom build_classroom(const SimOptions& options, const std::atomic<bool>& stopping);

// Computers named by SPEC: "all", "N", "N-M" (1-based) or an address.
std::vector<SimulatedComputer*> select_agents(const Classroom& computers, const std::string& spec);

}  // namespace agent_sim
