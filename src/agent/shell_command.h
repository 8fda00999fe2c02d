// The power commands of a test or of a school's own choice (a restart or
// shutdown stand-in) run through the system's shell in the background, their
// end collected so no zombie stays: /bin/sh -c on POSIX, cmd.exe /c on
// Windows.
#pragma once

#include <string>

namespace agent {

// Runs `command` after `delay_seconds`; an empty command is nothing to run.
// A failure to start or a non-zero exit goes to stderr.
void run_shell_command(const std::string& command, double delay_seconds = 0);

}  // namespace agent
