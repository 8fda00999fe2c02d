// The start every system's deskmora-agent shares: the command line read
// (with the usage on a mistake), --help and the installer mode; the other
// modes are the system's own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "agent/app/agent_command_line.h"

namespace agent {

// The exit status of the program run with `args` (those after its name);
// `run_mode` carries out a command line that asks for neither help nor the
// installer mode.
int agent_main(const std::vector<std::string>& args, const std::function<int(const AgentCommandLine&)>& run_mode);

}  // namespace agent
