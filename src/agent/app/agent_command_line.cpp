#include "agent/app/agent_command_line.h"

#include "lan_protocol/text.h"

namespace agent {

std::string agent_usage_text() {
  return "usage: deskmora-agent --write-agent-config --access-key-hash HASH [--school S] [--room R]\n"
         "                      [--computer-name N] [--control-port P] [--config FILE]\n"
         "       deskmora-agent [--config FILE] --foreground [--log FILE] [--ready-file FILE]\n"
         "       deskmora-agent [--config FILE] [--session-socket PATH] [--log FILE] [--ready-file FILE]\n"
         "       deskmora-agent --session-helper [--session-socket PATH]\n"
         "       deskmora-agent --install-service [--config FILE] [--log FILE] [--ready-file FILE]\n"
         "                      [--diagnostics FILE]\n"
         "       deskmora-agent --uninstall-service\n";
}

std::optional<AgentCommandLine> parse_agent_command_line(const std::vector<std::string>& args, std::string& error) {
  AgentCommandLine c;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    auto take = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    if (name == "--write-agent-config") {
      c.write_config = true;
    } else if (name == "--foreground") {
      c.foreground = true;
    } else if (name == "--session-helper") {
      c.session_helper = true;
    } else if (name == "--install-service") {
      c.install_service = true;
    } else if (name == "--uninstall-service") {
      c.uninstall_service = true;
    } else if (name == "--help" || name == "-h") {
      c.help = true;
    } else if (name == "--access-key-hash" || name == "--school" || name == "--room" || name == "--computer-name" ||
               name == "--config" || name == "--log" || name == "--ready-file" || name == "--control-port" ||
               name == "--session-socket" || name == "--diagnostics") {
      std::optional<std::string> v = take();
      if (!v) return std::nullopt;
      if (name == "--access-key-hash") c.access_key_hash = *v;
      if (name == "--school") c.school = *v;
      if (name == "--room") c.room = *v;
      if (name == "--computer-name") c.computer_name = *v;
      if (name == "--config") c.config_path = *v;
      if (name == "--log") c.log_path = *v;
      if (name == "--ready-file") c.ready_path = *v;
      if (name == "--session-socket") c.session_socket = *v;
      if (name == "--diagnostics") c.diagnostics_path = *v;
      if (name == "--control-port") {
        std::optional<lan_protocol::Integer> port = lan_protocol::parse_integer_text(*v);
        if (!port || port->clamp(0, 65536) < 1 || port->clamp(0, 65536) > 65535) {
          error = "--control-port must be a port from 1 to 65535";
          return std::nullopt;
        }
        c.control_port = static_cast<int>(port->clamp(1, 65535));
      }
    } else {
      error = "unknown option " + name;
      return std::nullopt;
    }
  }
  if (c.write_config && !c.access_key_hash) {
    error = "--write-agent-config needs --access-key-hash";
    return std::nullopt;
  }
  if (static_cast<int>(c.write_config) + static_cast<int>(c.foreground) + static_cast<int>(c.session_helper) +
          static_cast<int>(c.install_service) + static_cast<int>(c.uninstall_service) >
      1) {
    error = "--write-agent-config, --foreground, --session-helper, --install-service and --uninstall-service go "
            "separately";
    return std::nullopt;
  }
  return c;
}

}  // namespace agent
