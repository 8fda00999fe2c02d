// The agent's settings file: the access key hash (which signs everything,
// so the file is the owner's alone, mode 0600), the names the console shows,
// the ports and the power commands. JSON, read field by field: a bad value
// falls back to its default instead of spoiling the rest.
#pragma once

#include <optional>
#include <string>

#include "lan_protocol/ports.h"

namespace agent {

// Where the service looks when no --config is given: on Windows
// <the ProgramData known folder>\Deskmora\config.json (C:\ProgramData\...),
// UTF-8.
std::string system_config_path();

struct AgentConfig {
  std::string access_key_hash;  // 64 lower-case hexadecimal digits
  std::string device_id;        // made once, when the file is first written
  std::string school_name;
  std::string room_name;
  std::string computer_name;    // empty: the host name
  int control_port = lan_protocol::DEFAULT_CONTROL_PORT;
  int discovery_port = lan_protocol::DEFAULT_DISCOVERY_PORT;
  std::string listen_address = "0.0.0.0";
#ifdef _WIN32
  // Empty: the system's own restart and shutdown (InitiateShutdownW); a
  // command here runs in their place (a test's stand-in).
  std::string restart_command;
  std::string shutdown_command;
#else
  std::string restart_command = "systemctl reboot";
  std::string shutdown_command = "systemctl poweroff";
#endif
  // The service takes session helpers of users from this uid up (Debian's
  // first regular user); root and the system's accounts are no students.
  long least_session_uid = 1000;
};

// `text` trimmed and lower-cased when it is a well-formed access key hash.
std::optional<std::string> normal_access_key_hash(const std::string& text);

// The settings in `path`; nothing, with the reason in `error`, when the file
// can't be read, isn't a JSON object or holds no well-formed hash.
std::optional<AgentConfig> load_agent_config(const std::string& path, std::string& error);

// Writes `config` to `path` whole (a temporary file flushed to disk, then
// renamed over it), readable by its owner only (the system's file on
// Windows: by SYSTEM and Administrators only); creates the folder (0755).
// Throws std::runtime_error naming the failing call.
void save_agent_config(const std::string& path, const AgentConfig& config);

}  // namespace agent
