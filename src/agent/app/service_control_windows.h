// The agent's Windows service as the service manager knows it, and the two
// installer modes that register and remove it:
//   deskmora-agent --install-service [--config FILE] [--log FILE] [--ready-file FILE] [--diagnostics FILE]
//   deskmora-agent --uninstall-service
// Both need an administrator (or SYSTEM, as a deployment tool runs them).
#pragma once

#include "agent/app/agent_command_line.h"

namespace agent {

inline constexpr const wchar_t* SERVICE_NAME = L"DeskmoraAgent";
inline constexpr const wchar_t* SERVICE_DISPLAY_NAME = L"Deskmora Agent";

// Registers this program as the service (started automatically, as
// LocalSystem, restarted when it fails, with service_sddl() as its DACL)
// with --config, --log, --ready-file and --diagnostics of `c` on its
// command line, then
// starts it and waits until it runs. An installed service is stopped and
// registered again (an upgrade). EXIT_DONE, or EXIT_WRITE_FAILED with the
// failing call on stderr.
int install_service(const AgentCommandLine& c);

// Stops the service (waiting a bounded time, then ending its process) and
// deletes it. EXIT_DONE also when it was not installed; EXIT_WRITE_FAILED
// with the failing call on stderr.
int uninstall_service();

}  // namespace agent
