// The console's command line: the installer switch and the hash it stores,
// and --help (or -h), which prints the usage instead of opening the window.
// Long-option conventions (unambiguous prefixes, "--opt=value", "--" ends
// the options); every other argument is ignored without a message.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace deskmora {

inline constexpr const char* WRITE_TEACHER_CONFIG_OPTION = "--write-teacher-config";
inline constexpr const char* ACCESS_KEY_HASH_OPTION = "--access-key-hash";
inline constexpr const char* HELP_OPTION = "--help";

struct CommandLine {
  bool write_teacher_config = false;
  std::string access_key_hash;  // the last value given; "" when absent
  bool help = false;            // print usage_text() and end with status 0
};

struct CommandLineResult {
  CommandLine options;
  // A one-line message naming the option when the arguments misuse one of
  // ours (the process then ends with status 2); nothing otherwise.
  std::optional<std::string> usage_error;
};

// `args` are the arguments without the program's name.
CommandLineResult parse_command_line(const std::vector<std::string>& args);

// What --help prints: the synopsis and what each option does, several lines
// ending in a newline.
std::string usage_text();

// The process's arguments without the program's name, as UTF-8 (on Windows
// from the wide command line, whatever the code page).
std::vector<std::string> process_arguments(int argc, char** argv);

}  // namespace deskmora
