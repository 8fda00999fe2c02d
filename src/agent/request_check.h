// The checks every request to the agent passes before anything is done:
// its signature and clock window (http_auth), its nonce (ReplayGuard) and
// its size. A request that fails one gets 401 or 413 and a JSON "message".
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "agent/agent.h"
#include "lan_protocol/http_auth.h"
#include "lan_protocol/replay_guard.h"

namespace agent {

// The largest body read; a longer one is refused before it is read.
inline constexpr std::size_t MOST_BODY_BYTES = 1 << 20;

// Nothing when the request may be served; else the refusal to send. A
// request whose signature fails leaves the guard unchanged, so a forger
// cannot use up a genuine request's nonce.
std::optional<Reply> check_request(std::string_view method, std::string_view target, std::string_view body,
                                   const lan_protocol::HeaderList& headers, std::string_view access_key_hash,
                                   lan_protocol::ReplayGuard& guard);

// The refusal of a body over MOST_BODY_BYTES.
Reply body_too_large();

}  // namespace agent
