#include "console/app/main/command_line.h"

#include <string_view>

#ifdef _WIN32
#include "console/platform/windows_headers.h"
// after windows.h, which it needs
#include <shellapi.h>
#endif

namespace deskmora {

namespace {

enum class Option { none, write_teacher_config, access_key_hash, help };

// Which of our options `name` (the part before any "=") abbreviates. A bare
// "--" is handled by the caller; a name that is not a beginning of one of ours
// is somebody else's option and is ignored.
Option match_option(std::string_view name) {
  if (name == "-h") return Option::help;
  if (name.size() <= 2 || name.substr(0, 2) != "--") return Option::none;
  if (std::string_view(WRITE_TEACHER_CONFIG_OPTION).substr(0, name.size()) == name) {
    return Option::write_teacher_config;
  }
  if (std::string_view(ACCESS_KEY_HASH_OPTION).substr(0, name.size()) == name) return Option::access_key_hash;
  if (std::string_view(HELP_OPTION).substr(0, name.size()) == name) return Option::help;
  return Option::none;
}

std::string synopsis() {
  return std::string("deskmora [") + WRITE_TEACHER_CONFIG_OPTION + " " + ACCESS_KEY_HASH_OPTION + " HASH]";
}

std::string usage_line(const std::string& problem) { return "deskmora: " + problem + " (usage: " + synopsis() + ")"; }

}  // namespace

CommandLineResult parse_command_line(const std::vector<std::string>& args) {
  CommandLineResult result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") break;  // everything after it is ignored, options too
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    switch (match_option(name)) {
      case Option::none:
        break;
      case Option::write_teacher_config:
        if (equals != std::string_view::npos) {
          result.usage_error = usage_line(std::string("option ") + WRITE_TEACHER_CONFIG_OPTION +
                                          " takes no value (got \"" + std::string(arg) + "\")");
          return result;
        }
        result.options.write_teacher_config = true;
        break;
      case Option::help:
        if (equals != std::string_view::npos) {
          result.usage_error =
              usage_line(std::string("option ") + HELP_OPTION + " takes no value (got \"" + std::string(arg) + "\")");
          return result;
        }
        result.options.help = true;
        break;
      case Option::access_key_hash:
        if (equals != std::string_view::npos) {
          result.options.access_key_hash = std::string(arg.substr(equals + 1));
        } else if (i + 1 < args.size() && !args[i + 1].starts_with('-')) {
          result.options.access_key_hash = args[++i];
        } else {
          result.usage_error = usage_line(std::string("option ") + ACCESS_KEY_HASH_OPTION + " needs a value");
          return result;
        }
        break;
    }
  }
  return result;
}

std::string usage_text() {
  return "usage: " + synopsis() + "\n" +
         "       deskmora " + HELP_OPTION + "\n"
         "\n"
         "Without options, opens the teacher's console for the computer lab.\n"
         "\n"
         "  " + WRITE_TEACHER_CONFIG_OPTION + "  store the hash in the configuration and end\n"
         "  " + ACCESS_KEY_HASH_OPTION + " HASH  the classroom access key's SHA-256, 64 hexadecimal digits\n"
         "  -h, " + HELP_OPTION + "              print this text and end\n"
         "\n"
         "Exit status: 0 when done, 2 for a usage error or a malformed hash, 1 when the\n"
         "configuration could not be written or no window could be opened.\n";
}

std::vector<std::string> process_arguments(int argc, char** argv) {
#ifdef _WIN32
  // argv is in the ANSI code page; the wide command line has every character.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
      int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
      std::string utf8(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
      if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8.data(), size, nullptr, nullptr);
      args.push_back(std::move(utf8));
    }
    LocalFree(wide);
    return args;
  }
#endif
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace deskmora
