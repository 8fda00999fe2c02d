// Choosing the data directory: the per-machine directory when this user can
// write there, else the per-user one.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>

#include "console/config/teacher_config.h"

#ifdef _WIN32
#include "console/platform/windows_headers.h"
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace deskmora {

namespace fs = std::filesystem;

namespace {

inline constexpr const char* WRITE_TEST_NAME = ".write-test";

// The variable's value as a path, or nothing when it is not defined. On
// Windows the wide environment is read so that non-ASCII user names survive.
std::optional<fs::path> environment_path(const char* name) {
#ifdef _WIN32
  std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = _wgetenv(wide_name.c_str());
  if (value == nullptr) return std::nullopt;
  return fs::path(value);
#else
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return fs::path(value);
#endif
}

fs::path home_directory() {
#ifdef _WIN32
  if (auto profile = environment_path("USERPROFILE")) return *profile;
  auto drive = environment_path("HOMEDRIVE");
  auto home = environment_path("HOMEPATH");
  if (drive && home) return fs::path(drive->native() + home->native());
  return {};
#else
  if (auto home = environment_path("HOME")) return *home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return fs::path(entry->pw_dir);
  }
  return {};  // nowhere better: a directory relative to the current one
#endif
}

// Creates the candidate and proves that this process can write into it.
bool probe_writable(const fs::path& candidate) {
  std::error_code error;
  fs::create_directories(candidate, error);
  if (error) return false;
  const fs::path test_file = candidate / WRITE_TEST_NAME;
  {
    std::ofstream out(test_file, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;
    out.close();
    if (out.fail()) return false;
  }
  fs::remove(test_file, error);  // a file that is already gone is fine
  return !error;
}

}  // namespace

fs::path config_dir() {
  if (auto program_data = environment_path("PROGRAMDATA"); program_data && !program_data->empty()) {
    fs::path candidate = *program_data / APP_DIR_NAME;
    if (probe_writable(candidate)) return candidate;
  }
  if (auto local_app_data = environment_path("LOCALAPPDATA")) return *local_app_data / APP_DIR_NAME;
  return home_directory() / APP_DIR_NAME;
}

fs::path config_path() { return config_dir() / CONFIG_FILE_NAME; }

bool is_machine_config_dir(const fs::path& directory) {
  const auto program_data = environment_path("PROGRAMDATA");
  if (!program_data || program_data->empty()) return false;
  return (*program_data / APP_DIR_NAME).lexically_normal() == directory.lexically_normal();
}

}  // namespace deskmora
