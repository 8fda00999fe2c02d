#include "console/model/device_record.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "lan_protocol/json_writer.h"
#include "lan_protocol/text.h"

namespace deskmora {

namespace {

using lan_protocol::Object;
using lan_protocol::Value;

constexpr int MIN_CONTROL_PORT = 1024;
constexpr int MAX_CONTROL_PORT = 65535;

// A false-like member takes the fallback; anything else shows as its text.
std::string text_field(const Object& device, std::string_view name, std::string_view fallback) {
  const Value* value = device.find(name);
  if (lan_protocol::is_false_like(value)) return std::string(fallback);
  return display_text(*value);
}

bool flag_field(const Object& device, std::string_view name) {
  return lan_protocol::is_true_like(device.find(name));
}

}  // namespace

double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string display_text(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::string:
      return value.as_string();
    case Value::Kind::integer:
      return value.as_integer().text();
    case Value::Kind::boolean:
      return value.as_boolean() ? "True" : "False";
    case Value::Kind::null:
      return "None";
    case Value::Kind::real: {
      const double d = value.as_real();
      if (std::isnan(d)) return "nan";
      if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
      return lan_protocol::float_text(d);
    }
    case Value::Kind::array:
    case Value::Kind::object:
      // Raw UTF-8 where it can be written; a lone surrogate inside forces the
      // escaped form rather than losing the whole field.
      try {
        return lan_protocol::write_compact(value);
      } catch (const lan_protocol::JsonEncodingError&) {
        return lan_protocol::write_compact_ascii(value);
      }
  }
  return {};
}

DeviceKey DeviceRecord::key() const { return DeviceKey(address + ":" + std::to_string(port)); }

DeviceIdentity DeviceRecord::identity() const {
  if (!device_id.empty()) return DeviceIdentity(device_id);
  return DeviceIdentity(lan_protocol::to_lower(school_name + "|" + room_name + "|" + computer_name));
}

bool DeviceRecord::supports(std::string_view capability) const {
  return std::find(capabilities.begin(), capabilities.end(), capability) != capabilities.end();
}

int DeviceRecord::_safe_port(const Value* value, int default_port) {
  if (value == nullptr) return default_port;
  const auto number = lan_protocol::read_integer(*value);
  if (!number) return default_port;
  const auto small = number->to_int64();
  if (!small || *small < MIN_CONTROL_PORT || *small > MAX_CONTROL_PORT) return default_port;
  return static_cast<int>(*small);
}

int DeviceRecord::_safe_count(const Value* value, int default_count, int maximum) {
  if (value == nullptr) return default_count;
  const auto number = lan_protocol::read_integer(*value);
  if (!number) return default_count;
  return static_cast<int>(number->clamp(1, maximum));
}

DeviceRecord DeviceRecord::from_payload(std::string address, const Object& device, double now) {
  DeviceRecord record;
  record.port = _safe_port(device.find("control_port"), DEFAULT_CONTROL_PORT);
  record.computer_name = text_field(device, "computer_name", address);
  record.school_name = text_field(device, "school_name", "");
  record.room_name = text_field(device, "room_name", "");
  record.student_name = text_field(device, "student_name", "");
  record.logged_in = flag_field(device, "logged_in");
  record.app_version = text_field(device, "app_version", "");
  record.last_seen = now;
  record.device_id = text_field(device, "device_id", "");
  record.monitor_count = _safe_count(device.find("monitor_count"), 1, MAX_MONITOR_COUNT);
  if (const Value* list = device.find("capabilities"); list != nullptr && list->is_array()) {
    for (const Value& item : list->as_array()) {
      if (item.is_string()) record.capabilities.push_back(item.as_string());
    }
  }
  record.remote_control_active = flag_field(device, "remote_control_active");
  record.address = std::move(address);
  return record;
}

}  // namespace deskmora
