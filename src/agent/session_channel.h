// The byte stream between the agent's system service and its session
// helper: a Unix socket on Linux (session_channel_posix.cpp), a named pipe
// on Windows (windows/pipe_channel.*). The frames on it (session_link.h) and
// both ends' work on them are the same everywhere; only this differs.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace agent {

class SessionChannel {
 public:
  virtual ~SessionChannel() = default;
  // All of `size` bytes; false once the stream is gone or shut down. One
  // writer at a time (callers hold a lock); a reader may run beside it.
  virtual bool write_all(const char* bytes, std::size_t size) = 0;
  // Exactly `size` bytes; false at the end of the stream, on an error, or
  // once shut down.
  virtual bool read_all(char* bytes, std::size_t size) = 0;
  // From any thread: reads and writes under way and to come fail at once,
  // and the other end sees the stream end (at the latest when this end is
  // destroyed).
  virtual void shut_down() = 0;
};

#ifndef _WIN32
// The connected stream socket `fd` as a channel, which closes it.
std::unique_ptr<SessionChannel> socket_channel(int fd);

// The path of the service's socket when none is given.
inline constexpr const char* SYSTEM_SESSION_SOCKET = "/run/deskmora-agent/session.sock";

// A channel connected to the Unix socket at `path`; nothing, with the
// reason in `error`, when it can't be.
std::unique_ptr<SessionChannel> connect_session_socket(const std::string& path, std::string& error);
#endif

}  // namespace agent
