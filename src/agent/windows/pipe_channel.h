// The link between the agent's service and its session helper on Windows:
// one end of a named pipe (byte mode, overlapped) as a SessionChannel. The
// service makes the pipe (session_supervisor.*) and gives its name to the
// helper it starts; the helper connects with connect_session_pipe.
#pragma once

#include <memory>
#include <string>

#include "agent/session_channel.h"

namespace agent::windows {

// Takes `pipe` (a HANDLE opened with FILE_FLAG_OVERLAPPED; closed with the
// channel). `server_end`: shut_down() also disconnects the client, which
// then reads the end at once.
std::unique_ptr<SessionChannel> pipe_channel(void* pipe, bool server_end);

// The helper's end of the service's pipe `name` (UTF-8, \\.\pipe\...),
// asking for exactly SESSION_PIPE_CLIENT_ACCESS and letting the service
// identify but not impersonate it; nothing, with the failing call in
// `error`, when it can't be opened.
std::unique_ptr<SessionChannel> connect_session_pipe(const std::string& name, std::string& error);

}  // namespace agent::windows
