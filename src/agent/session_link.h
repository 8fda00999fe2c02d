// The messages between the agent's system service and its session helper on
// their Unix socket: a JSON object and an optional run of bytes (a JPEG),
// each frame prefixed by the two lengths, big-endian.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "lan_protocol/json_value.h"

namespace agent {

struct SessionMessage {
  lan_protocol::Object header;
  std::string data;
};

// Larger frames are refused: a full-width 4K JPEG is far below this.
inline constexpr std::size_t MOST_SESSION_FRAME_BYTES = 64u << 20;

// Writes the whole frame; false when the socket is gone. Callers that share
// a socket between threads hold one lock around each call.
bool send_session_message(int fd, const SessionMessage& message);

// The next frame; nothing at the end of the stream, on a read error, or on a
// frame that is too large or not a JSON object (the link is then unusable).
std::optional<SessionMessage> read_session_message(int fd);

// The path of the service's socket when none is given.
inline constexpr const char* SYSTEM_SESSION_SOCKET = "/run/deskmora-agent/session.sock";

// A stream socket connected to `path`; -1 with the reason in `error`.
int connect_session_socket(const std::string& path, std::string& error);

}  // namespace agent
