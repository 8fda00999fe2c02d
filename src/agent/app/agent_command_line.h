// deskmora-agent's command line:
//   deskmora-agent --write-agent-config --access-key-hash HASH [--school S] [--room R]
//                  [--computer-name N] [--control-port P] [--config FILE]
//   deskmora-agent [--config FILE] --foreground [--log FILE] [--ready-file FILE]
//   deskmora-agent [--config FILE] [--session-socket PATH] [--log FILE] [--ready-file FILE]
//                                                      (the system service)
//   deskmora-agent --session-helper [--session-socket PATH]  (in the student's session)
//   deskmora-agent --install-service [--config FILE] [--log FILE] [--ready-file FILE]
//                  [--diagnostics FILE]                                                   (Windows)
//   deskmora-agent --uninstall-service                                                   (Windows)
// On Windows the service runs under the service manager and --session-socket
// names the helper's pipe, which the service gives it.
// "--opt=value" and "--opt value" both work.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace agent {

struct AgentCommandLine {
  bool write_config = false;
  bool foreground = false;
  bool session_helper = false;
  bool install_service = false;    // registers the service with these options, then starts it
  bool uninstall_service = false;  // stops the service and removes it
  bool help = false;
  std::string config_path;  // empty: the system location
  std::optional<std::string> access_key_hash, school, room, computer_name;
  std::optional<int> control_port;
  std::string log_path;    // one JSON line per request, for tests
  std::string ready_path;  // written once everything listens
  std::string session_socket;  // empty: the system location
  std::string diagnostics_path;  // the Windows service's messages, which have no console to go to
};

// Nothing, with a one-line reason in `error`, for a usage error.
std::optional<AgentCommandLine> parse_agent_command_line(const std::vector<std::string>& args, std::string& error);

std::string agent_usage_text();

}  // namespace agent
