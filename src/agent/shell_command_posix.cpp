#include "agent/shell_command.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace agent {

void run_shell_command(const std::string& command, double delay_seconds) {
  if (command.empty()) return;
  std::thread([command, delay_seconds] {
    if (delay_seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay_seconds));
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      std::fprintf(stderr, "deskmora-agent: posix_spawn %s: %s\n", command.c_str(), std::strerror(errno));
      return;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "deskmora-agent: '%s' failed (status %d)\n", command.c_str(), status);
    }
  }).detach();
}

}  // namespace agent
