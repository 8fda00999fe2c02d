// DeviceRecord: one student computer as the console last heard of it, built
// field by field from the `device` description of a discovery reply.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/model/device_key.h"
#include "lan_protocol/json_value.h"
#include "lan_protocol/ports.h"

namespace deskmora {

using lan_protocol::DEFAULT_CONTROL_PORT;
inline constexpr int MAX_MONITOR_COUNT = 16;

// Seconds on the monotonic clock (steady_clock): the clock the console's
// classroom model is given, and measures freshness in.
double monotonic_seconds();
// A monotonic clock in seconds, handed to what stamps or ages records. The
// console has one, its classroom model's (tests set it); everything that
// stamps a record reads that one, so no two parts measure ages on different
// clocks.
using MonotonicClock = std::function<double()>;

struct DeviceRecord {
  std::string address;  // IPv4 source address of the discovery reply
  int port = DEFAULT_CONTROL_PORT;  // the agent's HTTP control port
  std::string computer_name;
  std::string school_name;
  std::string room_name;
  std::string student_name;  // may be empty
  bool logged_in = false;
  std::string app_version;
  double last_seen = 0.0;  // monotonic seconds; the only field that changes after construction
  std::string device_id;   // may be empty
  int monitor_count = 1;   // 1..16
  std::vector<std::string> capabilities;  // in the agent's order, duplicates kept
  bool remote_control_active = false;

  // "address:port", which tells live entries of the device table apart.
  DeviceKey key() const;
  // device_id when not empty, else "school|room|computer" lowered.
  DeviceIdentity identity() const;
  // Whether `capabilities` holds exactly `capability` (case counts).
  bool supports(std::string_view capability) const;

  // Never fails: a member that can't be used takes its default. `now` is the
  // time of receipt on the clock the record's ages are measured on.
  static DeviceRecord from_payload(std::string address, const lan_protocol::Object& device, double now);

  // Integer reading of `value` (nullptr: absent); an unreadable value or one
  // outside 1024..65535 gives `default_port` (replaced, not clamped).
  static int _safe_port(const lan_protocol::Value* value, int default_port);
  // Integer reading clamped to 1..maximum; unreadable gives `default_count`.
  static int _safe_count(const lan_protocol::Value* value, int default_count, int maximum);

  friend bool operator==(const DeviceRecord&, const DeviceRecord&) = default;
};

// The text a non-text JSON value shows as in a text field: integers in
// decimal, floats in float text, true as "True", NaN "nan", infinities "inf"
// and "-inf", arrays and objects as compact JSON text. A string is returned
// unchanged. (False-like values never get here: they take the default.)
std::string display_text(const lan_protocol::Value& value);

}  // namespace deskmora
