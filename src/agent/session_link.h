// The messages between the agent's system service and its session helper on
// their channel (session_channel.h): a JSON object and an optional run of
// bytes (a JPEG), each frame prefixed by the two lengths, big-endian.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "agent/session_channel.h"
#include "lan_protocol/json_value.h"

namespace agent {

struct SessionMessage {
  lan_protocol::Object header;
  std::string data;
};

// Larger frames are refused: a full-width 4K JPEG is far below this.
inline constexpr std::size_t MOST_SESSION_FRAME_BYTES = 64u << 20;

// Writes the whole frame; false when the channel is gone. Callers that
// share a channel between threads hold one lock around each call.
bool send_session_message(SessionChannel& channel, const SessionMessage& message);

// The next frame; nothing at the end of the stream, on a read error, or on a
// frame that is too large or not a JSON object (the link is then unusable).
std::optional<SessionMessage> read_session_message(SessionChannel& channel);

}  // namespace agent
