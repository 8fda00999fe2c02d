#include "agent/app/agent_main.h"

#include <iostream>
#include <optional>

#include "agent/app/agent_service.h"

namespace agent {

int agent_main(const std::vector<std::string>& args, const std::function<int(const AgentCommandLine&)>& run_mode) {
  std::string error;
  std::optional<AgentCommandLine> c = parse_agent_command_line(args, error);
  if (!c) {
    std::cerr << "deskmora-agent: " << error << '\n' << agent_usage_text();
    return EXIT_USAGE;
  }
  if (c->help) {
    std::cout << agent_usage_text();
    return EXIT_DONE;
  }
  if (c->write_config) return write_config(*c);
  return run_mode(*c);
}

}  // namespace agent
