// The console's few settings (TeacherConfig), the access key hash, and the
// data directory in which config.json, classroom.json and the activity log live.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "lan_protocol/json_value.h"

namespace deskmora {

inline constexpr const char* APP_DIR_NAME = "QuorvaneDeskmora";
inline constexpr const char* CONFIG_FILE_NAME = "config.json";

// Immutable: a change makes a copy with fields replaced.
struct TeacherConfig {
  std::string access_key_hash;
  int discovery_port = 47831;
  double refresh_seconds = 2.0;
  int cards_per_row = 5;

  friend bool operator==(const TeacherConfig&, const TeacherConfig&) = default;
};

// SHA-256 of the UTF-8 bytes exactly as typed, 64 lowercase hex digits.
std::string hash_access_key(std::string_view access_key);

// PROGRAMDATA/QuorvaneDeskmora when it can be created and written (probed
// afresh on every call), else LOCALAPPDATA/QuorvaneDeskmora, else
// ~/QuorvaneDeskmora. Never fails.
std::filesystem::path config_dir();
std::filesystem::path config_path();

// Never fails: a missing or malformed file gives defaults.
TeacherConfig load_config();
// Throws std::filesystem::filesystem_error (the system's error) on failure.
void save_config(const TeacherConfig& config);

// The exact bytes save_config writes, with the platform's line end.
std::string config_file_text(const TeacherConfig& config);

int _safe_port(const lan_protocol::Value& value, int default_port);
double _safe_refresh(const lan_protocol::Value& value, double default_refresh);
int _safe_cards_per_row(const lan_protocol::Value& value, int default_count);

}  // namespace deskmora
