#include "sim_fixture.h"

#include <cstdlib>

#include <string>

#include "lan_protocol/crypto.h"

namespace sim_test {

std::string key_hash() { return lan_protocol::hex_lower(lan_protocol::sha256(KEY)); }

std::vector<std::string> sim_args(int count, const std::string& base, int discovery_port, int control_port) {
  return {"--key",          KEY,
          "--count",        std::to_string(count),
          "--base-address", base,
          "--discovery-port", std::to_string(discovery_port),
          "--control-port", std::to_string(control_port)};
}

std::vector<lan_protocol::Object> agent_descriptions(const agent_sim::SimProcess& sim) {
  std::vector<lan_protocol::Object> out;
  const auto* agents = sim.ready().find("agents");
  if (agents == nullptr || !agents->is_array()) return out;
  for (const auto& a : agents->as_array()) out.push_back(a.as_object());
  return out;
}

std::string text(const lan_protocol::Object& o, const char* key) {
  const auto* v = o.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

long long integer(const lan_protocol::Object& o, const char* key) {
  const auto* v = o.find(key);
  if (v == nullptr || !v->is_integer()) return -1;
  return v->as_integer().to_int64().value_or(-1);
}

std::vector<lan_protocol::Object> http_lines(const agent_sim::SimProcess& sim, const std::string& address) {
  std::vector<lan_protocol::Object> out;
  for (auto& e : sim.log_entries()) {
    if (text(e, "kind") == "http" && text(e, "agent") == address) out.push_back(std::move(e));
  }
  return out;
}

deskmora::DeviceRecord record_for(const lan_protocol::Object& description) {
  return deskmora::DeviceRecord::from_payload(text(description, "address"), description, deskmora::monotonic_seconds());
}


}  // namespace sim_test
