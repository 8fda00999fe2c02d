#include "console/config/teacher_config.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "console/config/number_reading.h"
#include "console/platform/line_end.h"
#include "console/platform/owner_only_file.h"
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
inline constexpr int CARDS_PER_ROW_MIN = 2;
inline constexpr int CARDS_PER_ROW_MAX = 8;

// The file's object, or an empty one when it is missing or cannot be read as
// a JSON object: a damaged file must never keep the console from starting.
Object read_config_object(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error)) return {};
  std::string bytes;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return {};
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
  } catch (const std::exception&) {
    return {};  // the stream reports some read errors (EISDIR) by throwing
  }
  auto object = lan_protocol::read_json_object(bytes);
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

TeacherConfig load_config() {
  const Object data = read_config_object(config_path());
  TeacherConfig config;
  // Only a text is a hash; a number or list there (never written by us) is
  // read as "no access key set", so the console asks for one.
  if (const Value* hash = data.find("access_key_hash"); hash != nullptr && hash->is_string()) {
    config.access_key_hash = hash->as_string();
  }
  config.discovery_port = _safe_port(member_or_null(data, "discovery_port"), 47831);
  config.refresh_seconds = _safe_refresh(member_or_null(data, "refresh_seconds"), 2.0);
  config.cards_per_row = _safe_cards_per_row(member_or_null(data, "cards_per_row"), 5);
  return config;
}

std::string config_file_text(const TeacherConfig& config) {
  std::string text = "{";
  text += LINE_END;
  text += "  \"access_key_hash\": ";
  lan_protocol::append_json_string(text, config.access_key_hash);
  text += ",";
  text += LINE_END;
  text += "  \"discovery_port\": " + std::to_string(config.discovery_port) + ",";
  text += LINE_END;
  text += "  \"refresh_seconds\": " + lan_protocol::float_text(config.refresh_seconds) + ",";
  text += LINE_END;
  text += "  \"cards_per_row\": " + std::to_string(config.cards_per_row);
  text += LINE_END;
  text += "}";
  return text;
}

void save_config(const TeacherConfig& config) {
  // The text first: a hash that cannot be written (a lone surrogate read from
  // an edited file) fails here and leaves the old file as it was.
  const std::string text = config_file_text(config);
  const fs::path dir = config_dir();
  fs::create_directories(dir);
  write_owner_only_file(dir / CONFIG_FILE_NAME, text);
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
