// The ports both ends take unless told otherwise: the agents listen for
// discovery requests on UDP DEFAULT_DISCOVERY_PORT and answer the HTTP API
// on DEFAULT_CONTROL_PORT.
#pragma once

namespace lan_protocol {

inline constexpr int DEFAULT_DISCOVERY_PORT = 47831;
inline constexpr int DEFAULT_CONTROL_PORT = 47832;

}  // namespace lan_protocol
