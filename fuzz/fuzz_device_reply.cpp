// libFuzzer harness for what a student computer's discovery reply reaches
// after the JSON reader: the datagram filters, and the device record built
// from any device description (whatever its members hold), with the store's
// view of it.
//
// Properties checked beyond "no crash, no sanitizer report": the record's
// key is its address and port, its port and monitor count stay in range,
// and a reply signed with another key never passes the filters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/model/device_record.h"
#include "console/network/discovery.h"
#include "lan_protocol/json_reader.h"

namespace {

constexpr std::string_view kKey = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
constexpr std::string_view kNonce = "0123456789abcdef0123456789abcdef";

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_device_reply: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view datagram(reinterpret_cast<const char*>(data), size);

  // Unsigned fuzz input can't carry a valid signature for this key.
  if (deskmora::read_discovery_reply(datagram, "127.0.10.1", kNonce, kKey, 0.0)) fail("an unsigned reply passed");

  std::optional<lan_protocol::Object> reply = lan_protocol::read_json_object(datagram);
  if (!reply) return 0;
  const lan_protocol::Value* device = reply->find("device");
  const lan_protocol::Object empty;
  const lan_protocol::Object& description = device && device->is_object() ? device->as_object() : empty;

  deskmora::DeviceRecord record = deskmora::DeviceRecord::from_payload("127.0.10.1", description, 1.0);
  if (record.key().text() != "127.0.10.1:" + std::to_string(record.port)) fail("key is not address:port");
  if (record.port < 1024 || record.port > 65535) fail("port out of range");
  if (record.monitor_count < 1 || record.monitor_count > 16) fail("monitor count out of range");
  if (record.computer_name.empty()) fail("empty computer name");
  static_cast<void>(record.identity());
  static_cast<void>(record.supports("remote_assistance"));
  return 0;
}
