#include "console/config/teacher_config.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>

#include "console/config/number_reading.h"
#include "console/platform/line_end.h"
#include "console/platform/owner_only_file.h"
#include "console/platform/whole_file.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"

namespace deskmora {

namespace fs = std::filesystem;
using lan_protocol::Object;
using lan_protocol::Value;

namespace {

inline constexpr int PORT_MIN = 1024;
inline constexpr int PORT_MAX = 65535;
inline constexpr double REFRESH_MIN = 0.7;
inline constexpr double REFRESH_MAX = 10.0;

// The file's object, or an empty one when it is missing or cannot be read as
// a JSON object: a damaged file must never keep the console from starting.
Object read_config_object(const fs::path& path) {
  const std::optional<std::string> bytes = read_whole_file(path);
  if (!bytes) return {};
  auto object = lan_protocol::read_json_object(*bytes);
  return object ? std::move(*object) : Object{};
}

const Value& member_or_null(const Object& object, std::string_view key) {
  static const Value null_value;
  const Value* value = object.find(key);
  return value != nullptr ? *value : null_value;
}

}  // namespace

std::string hash_access_key(std::string_view access_key) {
  return lan_protocol::hex_lower(lan_protocol::sha256(access_key));
}

TeacherConfig load_config() { return load_config(config_dir()); }

TeacherConfig load_config(const fs::path& directory) {
  const Object data = read_config_object(directory / CONFIG_FILE_NAME);
  TeacherConfig config;
  // Only a text is a hash; a number or list there (never written by us) is
  // read as "no access key set", so the console asks for one.
  if (const Value* hash = data.find("access_key_hash"); hash != nullptr && hash->is_string()) {
    config.access_key_hash = hash->as_string();
  }
  config.discovery_port = _safe_port(member_or_null(data, "discovery_port"), lan_protocol::DEFAULT_DISCOVERY_PORT);
  config.refresh_seconds = _safe_refresh(member_or_null(data, "refresh_seconds"), DEFAULT_REFRESH_SECONDS);
  config.cards_per_row = _safe_cards_per_row(member_or_null(data, "cards_per_row"), DEFAULT_CARDS_PER_ROW);
  return config;
}

std::string config_file_text(const TeacherConfig& config) {
  // The form every existing config.json has: these members in this order,
  // two spaces of indent, refresh_seconds a real (2.0), the others integers.
  const Object document{{"access_key_hash", config.access_key_hash},
                        {"discovery_port", config.discovery_port},
                        {"refresh_seconds", config.refresh_seconds},
                        {"cards_per_row", config.cards_per_row}};
  return lan_protocol::write_indented(document, 2, LINE_END);
}

void save_config(const TeacherConfig& config) { save_config(config, config_dir()); }

void save_config(const TeacherConfig& config, const fs::path& directory) {
  // The text first: a hash that cannot be written (a lone surrogate read from
  // an edited file) fails here and leaves the old file as it was.
  const std::string text = config_file_text(config);
  fs::create_directories(directory);
  write_owner_only_file(directory / CONFIG_FILE_NAME, text);
}

int _safe_port(const Value& value, int default_port) {
  auto number = read_whole_number(value);
  if (!number) return default_port;
  auto port = number->to_int64();
  if (!port || *port < PORT_MIN || *port > PORT_MAX) return default_port;
  return static_cast<int>(*port);
}

double _safe_refresh(const Value& value, double default_refresh) {
  auto seconds = read_real(value);
  if (!seconds || std::isnan(*seconds)) return default_refresh;
  return std::clamp(*seconds, REFRESH_MIN, REFRESH_MAX);
}

int _safe_cards_per_row(const Value& value, int default_count) {
  auto number = read_whole_number(value);
  if (!number) return default_count;
  return static_cast<int>(number->clamp(CARDS_PER_ROW_MIN, CARDS_PER_ROW_MAX));
}

}  // namespace deskmora
