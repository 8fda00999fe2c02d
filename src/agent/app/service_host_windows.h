// deskmora-agent.exe under the Windows service manager: the dispatcher, the
// control handler and the states it reports. The body sees the manager's
// requests as two events it can wait on beside its own.
#pragma once

#include <functional>

namespace agent {

struct ServiceSignals {
  void* stop = nullptr;             // manual-reset event: a stop or the system's shutdown came
  void* session_changed = nullptr;  // auto-reset event: a session logged on or off, connected or locked
};

// Runs `body` as the service SERVICE_NAME, reporting it running while it
// runs and stopped when it returns, with its status as the service's own
// exit code (non-zero counts as a failure, and the manager restarts it).
// False, with nothing run, when this process was not started by the
// service manager.
bool run_as_service(const std::function<int(const ServiceSignals&)>& body);

}  // namespace agent
