#include "agent/windows/pipe_client.h"

#include "console/platform/windows_headers.h"

namespace agent::windows {

std::optional<PipeClient> pipe_client(void* pipe) {
  ULONG process = 0;
  if (!GetNamedPipeClientProcessId(static_cast<HANDLE>(pipe), &process) || process == 0) return std::nullopt;
  DWORD session = 0;
  if (!ProcessIdToSessionId(process, &session)) return std::nullopt;
  return PipeClient{process, session};
}

bool serves_session(const PipeClient& client, unsigned long session_id) {
  return session_id != 0 && client.session_id == session_id;
}

}  // namespace agent::windows
