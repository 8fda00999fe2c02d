#include "console/app/main/console_main.h"

#include <exception>
#include <iostream>

#include "console/app/main/command_line.h"
#include "console/app/main/console_entry.h"
#include "console/app/main/installer.h"

namespace deskmora {

int console_main(const std::vector<std::string>& args, const char* argv0) {
  try {
    const CommandLineResult command_line = parse_command_line(args);
    if (command_line.usage_error) {
      std::cerr << *command_line.usage_error << '\n';
      return EXIT_USAGE;
    }
    if (command_line.options.help) {
      std::cout << usage_text() << std::flush;
      return std::cout ? 0 : 1;
    }
    if (command_line.options.write_teacher_config) {
      return write_teacher_config(command_line.options.access_key_hash);
    }
    return run_main_window(argv0);
  } catch (const std::exception& e) {
    // Nothing the console does should get here; if it does, say what
    // happened instead of dying with an unexplained abort.
    std::cerr << "deskmora: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace deskmora
