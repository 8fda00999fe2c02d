// Shared helpers of the simulator tests: the key, a started classroom, and
// lookups in its ready file and request log.
#pragma once

#include <string>
#include <vector>

#include "console/model/device_record.h"
#include "lan_protocol/json_value.h"
#include "tools/agent_sim/launcher/sim_process.h"

namespace sim_test {

inline constexpr const char* KEY = "e2e classroom key";
// SHA-256 of KEY, the form the console stores.
std::string key_hash();

// The simulator's options for `count` agents from `base` with the two ports.
std::vector<std::string> sim_args(int count, const std::string& base, int discovery_port, int control_port);

// The ready file's description of every agent, in agent order.
std::vector<lan_protocol::Object> agent_descriptions(const agent_sim::SimProcess& sim);

// Text and integer members of a description (empty / -1 when absent).
std::string text(const lan_protocol::Object& o, const char* key);
long long integer(const lan_protocol::Object& o, const char* key);

// The "http" log lines of one agent (by address), in order.
std::vector<lan_protocol::Object> http_lines(const agent_sim::SimProcess& sim, const std::string& address);

// A DeviceRecord pointing at one simulated agent, as discovery would build it.
deskmora::DeviceRecord record_for(const lan_protocol::Object& description);

// Whether this process runs inside a private network namespace that has
// only loopback, where a broadcast to 255.255.255.255 can't leave the host.
using agent_sim::inside_private_namespace;

}  // namespace sim_test
