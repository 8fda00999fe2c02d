// The console's few settings (TeacherConfig), the access key hash, and the
// data directory in which config.json, classroom.json and the activity log live.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "console/platform/atomic_file.h"

#include "lan_protocol/json_value.h"
#include "lan_protocol/ports.h"

namespace deskmora {

inline constexpr const char* APP_DIR_NAME = "QuorvaneDeskmora";
inline constexpr const char* CONFIG_FILE_NAME = "config.json";
// What a save writes first, then renames over config.json.
inline constexpr const char* CONFIG_TEMP_NAME = "config.tmp";
// The largest config.json that is read, and so the largest a save writes.
// Ours are about 150 bytes; anything near this is not a settings file.
inline constexpr std::size_t CONFIG_MAX_BYTES = 1024 * 1024;

// The cards-per-row choice: the range the window offers and the value taken
// when a stored or chosen one can't be read.
inline constexpr int CARDS_PER_ROW_MIN = 2;
inline constexpr int CARDS_PER_ROW_MAX = 8;
inline constexpr int DEFAULT_CARDS_PER_ROW = 5;
// The "ทั้งห้อง" choice: as many cards per row as it takes for the whole
// filtered room to be in view. Held as this count and stored in config.json
// as the text CARDS_PER_ROW_WHOLE_ROOM_TEXT, beside the numbers 2 to 8.
inline constexpr int CARDS_PER_ROW_WHOLE_ROOM = 0;
inline constexpr const char* CARDS_PER_ROW_WHOLE_ROOM_TEXT = "whole_room";

// Seconds between screen requests, when none is stored or it can't be read.
inline constexpr double DEFAULT_REFRESH_SECONDS = 2.0;

// Immutable: a change makes a copy with fields replaced.
struct TeacherConfig {
  std::string access_key_hash;
  int discovery_port = lan_protocol::DEFAULT_DISCOVERY_PORT;
  double refresh_seconds = DEFAULT_REFRESH_SECONDS;
  int cards_per_row = DEFAULT_CARDS_PER_ROW;  // 2..8, or CARDS_PER_ROW_WHOLE_ROOM

  friend bool operator==(const TeacherConfig&, const TeacherConfig&) = default;
};

// SHA-256 of the UTF-8 bytes exactly as typed, 64 lowercase hex digits.
std::string hash_access_key(std::string_view access_key);

// PROGRAMDATA/QuorvaneDeskmora when it can be created and written (probed
// afresh on every call), else LOCALAPPDATA/QuorvaneDeskmora, else
// ~/QuorvaneDeskmora. Never fails.
std::filesystem::path config_dir();
std::filesystem::path config_path();
// Whether `directory` is PROGRAMDATA/QuorvaneDeskmora, the folder every user
// of the computer reads the settings from (not probed).
bool is_machine_config_dir(const std::filesystem::path& directory);

// What was wrong with config.json when the settings were read. Every kind
// but `none` gives defaults for what could not be read, and the next save
// keeps the file aside before replacing it.
enum class ConfigProblem : std::uint8_t {
  none,         // read as it stands, or there is none yet (a first start)
  unreadable,   // there, but its state or its bytes could not be read
  not_a_file,   // a directory (or another non-file) in its place
  too_large,    // more than CONFIG_MAX_BYTES; not read
  damaged,      // not UTF-8, not JSON (a byte-order mark too) or not an object
  wrong_types,  // an object, but a setting holds a value that can't be read
                // as its type (a number as the hash, a list as the port)
};

// The settings as read, with what was wrong, for the window to tell the
// teacher why the console asks for the key again or why settings reset.
struct ConfigLoad {
  TeacherConfig config;
  ConfigProblem problem = ConfigProblem::none;
  // English, for the log: what was wrong ("not JSON: ... at byte 12",
  // "open: Permission denied", "values that can't be read: cards_per_row").
  // Empty when there is no problem.
  std::string detail;
  // Thai, for the window: the file, the detail, that defaults are used and
  // that the old file is kept at the next save. Empty when there is no
  // problem, and from config_from_text, which knows no file.
  std::string message;
};

// config.json in config_dir(), or in `directory`. Never fails.
ConfigLoad read_config();
ConfigLoad read_config(const std::filesystem::path& directory);
// The settings that the bytes of a config.json give (problem none, damaged,
// too_large or wrong_types).
ConfigLoad config_from_text(std::string_view bytes);

// read_config(...).config: a missing or malformed file gives defaults.
TeacherConfig load_config();
TeacherConfig load_config(const std::filesystem::path& directory);

// Writes config.json in config_dir(), or in `directory` (made when missing),
// durably and atomically: config.tmp, owner-only from its creation (in the
// per-machine folder: readable by every interactive user, changeable by
// administrators and, unless elevated, its creator; see
// OpenMode::create_machine_shared), is written, flushed to disk and renamed
// over it. A config.json that
// read_config reports a problem with is first kept aside as
// "config.damaged-YYYYMMDD-HHMMSS.json" (numbered when taken, never
// replacing an earlier copy); the name kept is returned. Throws
// std::filesystem::filesystem_error naming the failing call with the
// system's error (std::errc::file_too_large for a text over
// CONFIG_MAX_BYTES), and lan_protocol::JsonEncodingError for a hash that has
// no UTF-8 form; config.json is then as it was.
std::optional<std::filesystem::path> save_config(const TeacherConfig& config);
std::optional<std::filesystem::path> save_config(const TeacherConfig& config, const std::filesystem::path& directory);
// The same through `ops`, the seam tests use to fail a write half-way.
std::optional<std::filesystem::path> save_config(const TeacherConfig& config, const std::filesystem::path& directory,
                                                 FileOps& ops);

// The exact bytes save_config writes, with the platform's line end.
std::string config_file_text(const TeacherConfig& config);

int _safe_port(const lan_protocol::Value& value, int default_port);
double _safe_refresh(const lan_protocol::Value& value, double default_refresh);
int _safe_cards_per_row(const lan_protocol::Value& value, int default_count);

}  // namespace deskmora
