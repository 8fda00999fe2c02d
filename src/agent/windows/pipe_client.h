// Who is at the other end of the service's named pipe: the session helper's
// process and the Windows session it runs in, as the system recorded them
// (the client can't forge either). The service takes a helper only from the
// session it serves, so a program in another user's session (or a service
// of session 0) can't pose as the student's desktop.
#pragma once

#include <optional>

namespace agent::windows {

struct PipeClient {
  unsigned long process_id = 0;
  unsigned long session_id = 0;
};

// The client of the connected server end `pipe` (a HANDLE): its process by
// GetNamedPipeClientProcessId, that process's session by
// ProcessIdToSessionId; nothing when either can't be read.
std::optional<PipeClient> pipe_client(void* pipe);

// Whether `client` may serve as the desktop of `session_id` (the session the
// service is serving, e.g. WTSGetActiveConsoleSessionId()): the same
// session, and never session 0, where no student sits.
bool serves_session(const PipeClient& client, unsigned long session_id);

}  // namespace agent::windows
