// The power commands (a restart or shutdown, or a test's stand-in) run
// through /bin/sh in the background, their end collected so no zombie stays.
#pragma once

#include <string>

namespace agent {

// Runs `command` after `delay_seconds`; an empty command is nothing to run.
// A failure to start or a non-zero exit goes to stderr.
void run_shell_command(const std::string& command, double delay_seconds = 0);

}  // namespace agent
