#include "console/network/discovery.h"

#include <unordered_map>
#include <utility>

#include "console/concurrency/thread_pool.h"
#include "console/network/network_error.h"
#include "console/platform/udp_socket.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/payload.h"

namespace deskmora {

namespace {

constexpr const char* FAILURE_PREFIX = "ค้นหาเครื่องในวง LAN ไม่สำเร็จ: ";

// Room for a whole classroom answering in the same instant: 250 agents with
// replies of a few kilobytes each (the kernel also counts its own overhead
// per datagram). Without it replies beyond the default buffer are dropped.
constexpr int RECEIVE_BUFFER_BYTES = 8 * 1024 * 1024;

}  // namespace

std::string build_discovery_request(std::string_view access_key_hash, std::string& nonce) {
  const lan_protocol::Object payload = lan_protocol::signed_payload(
      "discover", access_key_hash, lan_protocol::Object{{"console", DISCOVERY_CONSOLE_NAME}});
  nonce = payload.find("nonce")->as_string();
  return lan_protocol::write_compact(lan_protocol::Value(payload));
}

std::optional<DeviceRecord> read_discovery_reply(std::string_view datagram, std::string_view source_address,
                                                 std::string_view request_nonce,
                                                 std::string_view access_key_hash, double now) {
  if (datagram.size() > MAX_DISCOVERY_DATAGRAM) return std::nullopt;
  // The reader refuses invalid UTF-8 and a byte-order mark itself.
  lan_protocol::JsonReadResult read = lan_protocol::read_json(datagram);
  if (!read.value || !read.value->is_object()) return std::nullopt;
  const lan_protocol::Object& reply = read.value->as_object();
  const lan_protocol::Value* echoed = reply.find("request_nonce");
  if (echoed == nullptr || !echoed->is_string() || echoed->as_string() != request_nonce) return std::nullopt;
  if (!lan_protocol::verify_payload(reply, access_key_hash, "device")) return std::nullopt;
  const lan_protocol::Value* device = reply.find("device");
  if (device == nullptr || !device->is_object()) return std::nullopt;
  return DeviceRecord::from_payload(std::string(source_address), device->as_object(), now);
}

std::vector<DeviceRecord> discover_devices(std::string_view access_key_hash, int discovery_port, double timeout,
                                           std::string_view broadcast_address, const MonotonicClock& clock) {
  std::string nonce;
  const std::string request = build_discovery_request(access_key_hash, nonce);

  std::optional<UdpSocket> socket;
  try {
    socket.emplace();
  } catch (const SocketError& error) {
    throw TeacherNetworkError(error.what());
  }

  std::vector<DeviceRecord> records;
  std::unordered_map<DeviceKey, std::size_t> place_of_key;
  try {
    socket->set_broadcast(true);
    socket->set_timeouts(DISCOVERY_SOCKET_TIMEOUT);
    try {
      socket->set_receive_buffer(RECEIVE_BUFFER_BYTES);
    } catch (const SocketError&) {
      // Only a larger buffer is lost; the round itself still works.
    }
    socket->send_to(request, broadcast_address, discovery_port);
    const double deadline = monotonic_seconds() + timeout;
    // A console that is closing stops listening within one socket wait,
    // so the round never holds up its end.
    while (monotonic_seconds() < deadline && !ThreadPool::current_pool_stopping()) {
      std::optional<Datagram> datagram = socket->receive(MAX_DISCOVERY_DATAGRAM);
      if (!datagram || datagram->truncated()) continue;
      std::optional<DeviceRecord> record =
          read_discovery_reply(datagram->bytes, datagram->address, nonce, access_key_hash, clock());
      if (!record) continue;
      DeviceKey key = record->key();
      if (auto found = place_of_key.find(key); found != place_of_key.end()) {
        records[found->second] = std::move(*record);
      } else {
        place_of_key.emplace(std::move(key), records.size());
        records.push_back(std::move(*record));
      }
    }
  } catch (const SocketError& error) {
    throw TeacherNetworkError(std::string(FAILURE_PREFIX) + error.what());
  }
  return records;
}

}  // namespace deskmora
