// What deskmora-agent does the same on every system: the installer mode that
// writes the settings file, reading it, and the network side (discovery and
// the HTTP API) of one computer over its Desktop.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "agent/agent_config.h"
#include "agent/app/agent_command_line.h"
#include "agent/desktop.h"

namespace agent {

inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_WRITE_FAILED = 1;  // as the console's installer mode
inline constexpr int EXIT_USAGE = 2;

// --write-agent-config: the exit status of the installer mode.
int write_config(const AgentCommandLine& c);

// The settings of --config (or the system's); nothing, with the reason on
// stderr, when they can't be read.
std::optional<AgentConfig> read_config(const AgentCommandLine& c);

// Answers discovery and serves HTTP for `desktop` until `stop_requested`
// is true; it is asked about five times a second and may itself wait that
// long. `platform` is what the device description reports.
int serve_network(const AgentCommandLine& c, const AgentConfig& config, Desktop& desktop, const std::string& platform,
                  const std::function<bool()>& stop_requested);

}  // namespace agent
