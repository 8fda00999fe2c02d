// LAN discovery: one signed "discover" broadcast over IPv4 UDP, then every
// reply that answers this very request and verifies becomes a DeviceRecord.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/model/device_record.h"
#include "lan_protocol/ports.h"

namespace deskmora {

using lan_protocol::DEFAULT_DISCOVERY_PORT;
inline constexpr double DEFAULT_DISCOVERY_TIMEOUT = 0.9;
inline constexpr double DISCOVERY_SOCKET_TIMEOUT = 0.15;
inline constexpr std::size_t MAX_DISCOVERY_DATAGRAM = 16384;
inline constexpr const char* DISCOVERY_CONSOLE_NAME = "QuorvaneDeskmora";
inline constexpr const char* DISCOVERY_BROADCAST_ADDRESS = "255.255.255.255";

// Broadcasts one request to `broadcast_address`:`discovery_port` and listens
// for `timeout` seconds (plus at most one 0.15 s receive). Returns one record
// per key, in the order keys first answered, a later reply replacing the
// earlier one in place, each stamped on receipt with `clock`: the console
// passes its classroom model's clock, so the ages it measures are of times on
// that clock. (The listening time itself is real time, whatever `clock`
// reads.) On a worker of a pool that is shutting down it stops listening
// within one socket wait and gives what it has. No reply is an empty list,
// not an error. Throws
// TeacherNetworkError: "ค้นหาเครื่องในวง LAN ไม่สำเร็จ: {error}" for a system
// error while setting up, sending or receiving, or the system's description
// alone when no socket can be made.
std::vector<DeviceRecord> discover_devices(std::string_view access_key_hash,
                                           int discovery_port = DEFAULT_DISCOVERY_PORT,
                                           double timeout = DEFAULT_DISCOVERY_TIMEOUT,
                                           std::string_view broadcast_address = DISCOVERY_BROADCAST_ADDRESS,
                                           const MonotonicClock& clock = monotonic_seconds);

// The request datagram: compact text of kind, timestamp, nonce, console,
// signature. `nonce` receives the request nonce.
std::string build_discovery_request(std::string_view access_key_hash, std::string& nonce);

// The filters one received datagram passes through, in order: at most 16384
// bytes of UTF-8 JSON, an object, the request's nonce as `request_nonce`, a
// verified "device" payload, a `device` object. Gives the record built from
// the source address, or nothing when any filter refuses. Never throws.
std::optional<DeviceRecord> read_discovery_reply(std::string_view datagram, std::string_view source_address,
                                                 std::string_view request_nonce,
                                                 std::string_view access_key_hash, double now);

}  // namespace deskmora
