// The console's few settings (TeacherConfig), the access key hash, and the
// data directory in which config.json, classroom.json and the activity log live.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "lan_protocol/json_value.h"
#include "lan_protocol/ports.h"

namespace deskmora {

inline constexpr const char* APP_DIR_NAME = "QuorvaneDeskmora";
inline constexpr const char* CONFIG_FILE_NAME = "config.json";

// The cards-per-row choice: the range the window offers and the value taken
// when a stored or chosen one can't be read.
inline constexpr int CARDS_PER_ROW_MIN = 2;
inline constexpr int CARDS_PER_ROW_MAX = 8;
inline constexpr int DEFAULT_CARDS_PER_ROW = 5;

// Seconds between screen requests, when none is stored or it can't be read.
inline constexpr double DEFAULT_REFRESH_SECONDS = 2.0;

// Immutable: a change makes a copy with fields replaced.
struct TeacherConfig {
  std::string access_key_hash;
  int discovery_port = lan_protocol::DEFAULT_DISCOVERY_PORT;
  double refresh_seconds = DEFAULT_REFRESH_SECONDS;
  int cards_per_row = DEFAULT_CARDS_PER_ROW;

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
// The same for config.json in `directory`.
TeacherConfig load_config(const std::filesystem::path& directory);
// Throws std::filesystem::filesystem_error (the system's error) on failure.
void save_config(const TeacherConfig& config);
// The same into `directory` (made when missing).
void save_config(const TeacherConfig& config, const std::filesystem::path& directory);

// The exact bytes save_config writes, with the platform's line end.
std::string config_file_text(const TeacherConfig& config);

int _safe_port(const lan_protocol::Value& value, int default_port);
double _safe_refresh(const lan_protocol::Value& value, double default_refresh);
int _safe_cards_per_row(const lan_protocol::Value& value, int default_count);

}  // namespace deskmora
