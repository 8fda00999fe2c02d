#include "agent/agent_config.h"

#ifdef _WIN32
#include "console/platform/windows_headers.h"
#include <knownfolders.h>
#include <shlobj.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "console/platform/atomic_file.h"
#include "console/platform/line_end.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/text.h"

namespace agent {

using lan_protocol::Object;
using lan_protocol::Value;

namespace {

std::string text_field(const Object& o, const char* key, const std::string& fallback) {
  const Value* v = o.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : fallback;
}

int port_field(const Object& o, const char* key, int fallback) {
  const Value* v = o.find(key);
  if (v == nullptr) return fallback;
  std::optional<lan_protocol::Integer> n = lan_protocol::read_integer(*v);
  if (!n) return fallback;
  const std::int64_t p = n->clamp(0, 65536);
  return p >= 1 && p <= 65535 ? static_cast<int>(p) : fallback;
}

// A uid of the password database: 0 up to 2^31 - 1.
long uid_field(const Object& o, const char* key, long fallback) {
  const Value* v = o.find(key);
  if (v == nullptr) return fallback;
  std::optional<lan_protocol::Integer> n = lan_protocol::read_integer(*v);
  if (!n) return fallback;
  const std::int64_t u = n->clamp(-1, 2147483648);
  return u >= 0 && u <= 2147483647 ? static_cast<long>(u) : fallback;
}

// Paths are UTF-8 on every platform (Windows would read a narrow one in
// its ANSI code page).
std::filesystem::path utf8_path(const std::string& path) { return std::u8string(path.begin(), path.end()); }

}  // namespace

std::string system_config_path() {
#ifdef _WIN32
  // The folder's own ACL is the installer's to set (SYSTEM and
  // Administrators only); the file itself is made SYSTEM's and the
  // Administrators' only as well. The known folder, not %PROGRAMDATA%: a
  // service's environment need not have it right (Wine's services get
  // C:\users\Public there), and the installer writes to the known folder too.
  std::filesystem::path folder = L"C:\\ProgramData";
  PWSTR known = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known))) folder = known;
  CoTaskMemFree(known);
  const std::u8string text = (folder / L"Deskmora" / L"config.json").u8string();
  return {text.begin(), text.end()};
#else
  return "/etc/deskmora-agent/config.json";
#endif
}

std::optional<std::string> normal_access_key_hash(const std::string& text) {
  std::string hash = lan_protocol::to_lower(lan_protocol::trim(text));
  if (hash.size() != 64 || hash.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  return hash;
}

std::optional<AgentConfig> load_agent_config(const std::string& path, std::string& error) {
  std::ifstream in(utf8_path(path), std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::optional<Object> o = lan_protocol::read_json_object(bytes.str());
  if (!o) {
    error = path + " is not a JSON object";
    return std::nullopt;
  }
  AgentConfig c;
  std::optional<std::string> hash = normal_access_key_hash(text_field(*o, "access_key_hash", ""));
  if (!hash) {
    error = path + " holds no access key hash of 64 hexadecimal digits";
    return std::nullopt;
  }
  c.access_key_hash = *hash;
  c.device_id = text_field(*o, "device_id", c.device_id);
  c.school_name = text_field(*o, "school_name", c.school_name);
  c.room_name = text_field(*o, "room_name", c.room_name);
  c.computer_name = text_field(*o, "computer_name", c.computer_name);
  c.control_port = port_field(*o, "control_port", c.control_port);
  c.discovery_port = port_field(*o, "discovery_port", c.discovery_port);
  c.listen_address = text_field(*o, "listen_address", c.listen_address);
  c.restart_command = text_field(*o, "restart_command", c.restart_command);
  c.shutdown_command = text_field(*o, "shutdown_command", c.shutdown_command);
  c.least_session_uid = uid_field(*o, "least_session_uid", c.least_session_uid);
  return c;
}

void save_agent_config(const std::string& path, const AgentConfig& c) {
  Object o;
  o.append_unique("access_key_hash", Value(c.access_key_hash));
  o.append_unique("device_id", Value(c.device_id));
  o.append_unique("school_name", Value(c.school_name));
  o.append_unique("room_name", Value(c.room_name));
  o.append_unique("computer_name", Value(c.computer_name));
  o.append_unique("control_port", Value(c.control_port));
  o.append_unique("discovery_port", Value(c.discovery_port));
  o.append_unique("listen_address", Value(c.listen_address));
  o.append_unique("restart_command", Value(c.restart_command));
  o.append_unique("shutdown_command", Value(c.shutdown_command));
  o.append_unique("least_session_uid", Value(static_cast<std::int64_t>(c.least_session_uid)));
  const std::string line_end(deskmora::LINE_END);
  const std::string text = lan_protocol::write_indented(o, 2, line_end) + line_end;

  const std::filesystem::path target = utf8_path(path);
  if (target.has_parent_path()) {
    std::error_code ignored;
    std::filesystem::create_directories(target.parent_path(), ignored);
  }
  // Closed from its creation, so the hash is never readable by others, not
  // even for a moment: the service's own file (0600 as root; on Windows a
  // protected ACL of SYSTEM and Administrators, whoever installs it), or a
  // try-out's file its writer's alone.
  try {
    const std::filesystem::path temp = deskmora::temp_path_beside(target);
    if (path == system_config_path()) {
      deskmora::replace_system_only_file_durably(*deskmora::system_file_ops(), target, temp, text);
    } else {
      deskmora::replace_owner_only_file_durably(*deskmora::system_file_ops(), target, temp, text);
    }
  } catch (const std::filesystem::filesystem_error& e) {
    throw std::runtime_error(e.what());
  }
}

}  // namespace agent
