#include "console/config/teacher_config.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <system_error>

#include "console/config/number_reading.h"
#include "console/platform/line_end.h"
#include "console/platform/rescue_copy.h"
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

const Value& member_or_null(const Object& object, std::string_view key) {
  static const Value null_value;
  const Value* value = object.find(key);
  return value != nullptr ? *value : null_value;
}

bool present(const Value* value) { return value != nullptr && !value->is_null(); }

bool is_whole_room(const Value& value) {
  return value.is_string() && value.as_string() == CARDS_PER_ROW_WHOLE_ROOM_TEXT;
}

// The settings whose stored value is there but of a type its reading
// refuses; a value of the right type out of its range is clamped or
// defaulted by the rules and is no problem.
std::string unreadable_settings(const Object& data) {
  std::string names;
  auto note = [&names](const char* name) {
    if (!names.empty()) names += ", ";
    names += name;
  };
  if (const Value* v = data.find("access_key_hash"); present(v) && !v->is_string()) note("access_key_hash");
  if (const Value* v = data.find("discovery_port"); present(v) && !read_whole_number(*v)) note("discovery_port");
  if (const Value* v = data.find("refresh_seconds"); present(v)) {
    const auto seconds = read_real(*v);
    if (!seconds || std::isnan(*seconds)) note("refresh_seconds");
  }
  if (const Value* v = data.find("cards_per_row"); present(v) && !read_whole_number(*v) && !is_whole_room(*v)) {
    note("cards_per_row");
  }
  return names;
}

TeacherConfig config_of(const Object& data) {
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

ConfigLoad with_problem(ConfigProblem problem, std::string detail) {
  ConfigLoad load;
  load.problem = problem;
  load.detail = std::move(detail);
  return load;
}

std::string too_large_detail() { return "larger than " + std::to_string(CONFIG_MAX_BYTES) + " bytes"; }

std::string window_message(const ConfigLoad& load, const fs::path& file) {
  std::string text = load.problem == ConfigProblem::wrong_types ? "ค่าบางค่าในไฟล์ตั้งค่าใช้ไม่ได้ จึงใช้ค่าเริ่มต้นแทน: "
                                                                 : "อ่านไฟล์ตั้งค่าไม่ได้ จึงใช้ค่าเริ่มต้นแทน: ";
  text += file.string();
  text += " (";
  text += load.detail;
  text += ") ไฟล์เดิมจะถูกเก็บสำรองไว้เมื่อบันทึกการตั้งค่าครั้งถัดไป";
  return text;
}

}  // namespace

std::string hash_access_key(std::string_view access_key) {
  return lan_protocol::hex_lower(lan_protocol::sha256(access_key));
}

ConfigLoad config_from_text(std::string_view bytes) {
  if (bytes.size() > CONFIG_MAX_BYTES)
    return with_problem(ConfigProblem::too_large, too_large_detail());
  const lan_protocol::JsonReadResult parsed = lan_protocol::read_json(bytes);
  if (!parsed.value)
    return with_problem(ConfigProblem::damaged,
                        "not JSON: " + parsed.error + " at byte " + std::to_string(parsed.error_offset));
  if (!parsed.value->is_object()) return with_problem(ConfigProblem::damaged, "not a JSON object");
  const Object& data = parsed.value->as_object();
  ConfigLoad load;
  load.config = config_of(data);
  if (std::string names = unreadable_settings(data); !names.empty()) {
    load.problem = ConfigProblem::wrong_types;
    load.detail = "values that can't be read: " + names;
  }
  return load;
}

ConfigLoad read_config() { return read_config(config_dir()); }

ConfigLoad read_config(const fs::path& directory) {
  const fs::path file = directory / CONFIG_FILE_NAME;
  const FileRead read = read_file_up_to(file, CONFIG_MAX_BYTES);
  ConfigLoad load;
  switch (read.status) {
    case FileReadStatus::missing: return load;
    case FileReadStatus::ok: load = config_from_text(read.bytes); break;
    case FileReadStatus::not_a_file: load = with_problem(ConfigProblem::not_a_file, "not a regular file"); break;
    case FileReadStatus::too_large: load = with_problem(ConfigProblem::too_large, too_large_detail()); break;
    case FileReadStatus::failed:
      load = with_problem(ConfigProblem::unreadable, std::string(read.call) + ": " + read.error.message());
      break;
  }
  if (load.problem != ConfigProblem::none) load.message = window_message(load, file);
  return load;
}

TeacherConfig load_config() { return read_config().config; }

TeacherConfig load_config(const fs::path& directory) { return read_config(directory).config; }

std::string config_file_text(const TeacherConfig& config) {
  // The form every existing config.json has: these members in this order,
  // two spaces of indent, refresh_seconds a real (2.0), the others integers.
  const Object document{{"access_key_hash", config.access_key_hash},
                        {"discovery_port", config.discovery_port},
                        {"refresh_seconds", config.refresh_seconds},
                        {"cards_per_row", config.cards_per_row == CARDS_PER_ROW_WHOLE_ROOM
                                              ? Value(CARDS_PER_ROW_WHOLE_ROOM_TEXT)
                                              : Value(config.cards_per_row)}};
  return lan_protocol::write_indented(document, 2, LINE_END);
}

std::optional<fs::path> save_config(const TeacherConfig& config) { return save_config(config, config_dir()); }

std::optional<fs::path> save_config(const TeacherConfig& config, const fs::path& directory) {
  return save_config(config, directory, *system_file_ops());
}

std::optional<fs::path> save_config(const TeacherConfig& config, const fs::path& directory, FileOps& ops) {
  // The text first: a hash that cannot be written (a lone surrogate read from
  // an edited file) fails here and leaves the old file as it was.
  const std::string text = config_file_text(config);
  const fs::path file = directory / CONFIG_FILE_NAME;
  if (text.size() > CONFIG_MAX_BYTES)
    throw fs::filesystem_error("save_config", file, std::make_error_code(std::errc::file_too_large));
  fs::create_directories(directory);
  // Asked afresh rather than remembered from the start: loading keeps no
  // state, and the file may have changed since. Until a file that could not
  // be read is safe, nothing replaces it.
  std::optional<fs::path> kept;
  if (read_config(directory).problem != ConfigProblem::none) kept = keep_aside(file, rescue_stamp(std::time(nullptr)));
  // Written in place, a power cut between the truncation and the write
  // would leave an empty file and the key hash gone.
  // Every teacher of the computer starts from the per-machine file with its
  // key; a per-user one is its user's alone.
  if (is_machine_config_dir(directory)) {
    replace_machine_shared_file_durably(ops, file, directory / CONFIG_TEMP_NAME, text);
  } else {
    replace_owner_only_file_durably(ops, file, directory / CONFIG_TEMP_NAME, text);
  }
  return kept;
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
  if (is_whole_room(value)) return CARDS_PER_ROW_WHOLE_ROOM;
  auto number = read_whole_number(value);
  if (!number) return default_count;
  return static_cast<int>(number->clamp(CARDS_PER_ROW_MIN, CARDS_PER_ROW_MAX));
}

}  // namespace deskmora
