#include "console/network/agent_client.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "console/network/http_exchange.h"
#include "console/network/network_error.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/text.h"

namespace deskmora {

namespace {

using lan_protocol::Object;
using lan_protocol::Value;

constexpr std::size_t MAX_LOCK_MESSAGE_CHARS = 500;
constexpr std::size_t MAX_TEACHER_LABEL_CHARS = 80;
constexpr int MAX_MONITOR_INDEX = 15;

int clamp_int(int value, int low, int high) { return std::clamp(value, low, high); }

std::string trimmed_and_cut(std::string_view text, std::size_t count) {
  return lan_protocol::first_code_points(lan_protocol::trim(text), count);
}

bool is_success(long status) { return status >= 200 && status <= 299; }


}  // namespace

AgentRequest _build_request(const DeviceRecord& device, std::string_view method, std::string_view target,
                            std::string_view body, std::string_view access_key_hash) {
  AgentRequest request;
  request.method = lan_protocol::to_upper(method);
  request.target = std::string(target);
  request.host = device.address + ":" + std::to_string(device.port);
  request.url = "http://" + request.host + request.target;
  if (request.method != "GET") request.body = std::string(body);
  request.headers = lan_protocol::http_auth_headers(request.method, request.target, request.body, access_key_hash);
  request.headers.emplace_back("Accept", ACCEPT_VALUE);
  if (!request.body.empty()) request.headers.emplace_back("Content-Type", "application/json");
  return request;
}

Object _request_json(const DeviceRecord& device, std::string_view method, std::string_view target,
                     std::string_view body, std::string_view access_key_hash, double timeout) {
  const AgentRequest request = _build_request(device, method, target, body, access_key_hash);
  ExchangeLimits limits;
  limits.success_body = MAX_JSON_REPLY_BYTES;
  limits.error_body = MAX_JSON_REPLY_BYTES;
  ExchangeResult reply = perform_exchange(request, timeout, limits);

  // A refusal counts once its status line and headers are in, even when the
  // error body then breaks off: the agent has said no.
  if (reply.got_status && !is_success(reply.status)) {
    std::optional<Object> error = lan_protocol::read_json_object(reply.body);
    if (error) {
      const Value* message = error->find("message");
      if (lan_protocol::is_true_like(message)) throw TeacherNetworkError(display_text(*message));
    }
    throw TeacherNetworkError(reply.reason);
  }
  if (!reply.complete || !reply.got_status) {
    const std::string why = reply.complete ? "Invalid HTTP response" : reply.error;
    throw TeacherNetworkError("เชื่อมต่อ " + device.computer_name + " ไม่สำเร็จ: " + why);
  }
  std::optional<Object> object = lan_protocol::read_json_object(reply.body);
  if (!object) throw TeacherNetworkError(device.computer_name + " ตอบกลับข้อมูลไม่ถูกต้อง");
  return std::move(*object);
}

Object fetch_status(const DeviceRecord& device, std::string_view access_key_hash, double timeout) {
  return _request_json(device, "GET", "/api/status", "", access_key_hash, timeout);
}

std::string fetch_screen(const DeviceRecord& device, std::string_view access_key_hash, int width, int quality,
                         int monitor, double timeout) {
  const std::string target = "/api/screen?width=" + std::to_string(clamp_int(width, 320, 3840)) +
                             "&quality=" + std::to_string(clamp_int(quality, 30, 85)) +
                             "&monitor=" + std::to_string(clamp_int(monitor, 0, MAX_MONITOR_INDEX));
  const AgentRequest request = _build_request(device, "GET", target, "", access_key_hash);
  ExchangeLimits limits;
  limits.success_body = MAX_SCREEN_BYTES;
  limits.skip_error_body = true;
  ExchangeResult reply = perform_exchange(request, timeout, limits);

  const std::string failed = "รับภาพจาก " + device.computer_name + " ไม่สำเร็จ: ";
  if (reply.got_status && !is_success(reply.status)) {
    throw TeacherNetworkError(failed + "HTTP Error " + std::to_string(reply.status) + ": " + reply.reason);
  }
  if (!reply.complete) throw TeacherNetworkError(failed + reply.error);
  if (!reply.got_status) throw TeacherNetworkError(failed + "Invalid HTTP response");
  const std::string content_type = lan_protocol::find_header(reply.headers, "Content-Type");
  if (content_type.find("image/jpeg") == std::string::npos || reply.body.empty()) {
    throw TeacherNetworkError(device.computer_name + " ส่งข้อมูลภาพไม่ถูกต้อง");
  }
  return std::move(reply.body);
}

Object send_command(const DeviceRecord& device, std::string_view access_key_hash, lan_protocol::PowerCommand command,
                    double timeout) {
  const std::string body =
      lan_protocol::write_compact_ascii(Value(Object{{"command", lan_protocol::power_command_name(command)}}));
  return _request_json(device, "POST", "/api/command", body, access_key_hash, timeout);
}

std::string message_text(std::string_view typed) { return trimmed_and_cut(typed, MAX_MESSAGE_CHARS); }

Object send_message(const DeviceRecord& device, std::string_view access_key_hash, std::string_view message,
                    double timeout) {
  std::string text = message_text(message);
  if (text.empty()) throw std::invalid_argument(MESSAGE_REQUIRED_TEXT);
  return send_action(device, access_key_hash, "message", Object{{"message", std::move(text)}}, timeout);
}

Object send_screen_lock(const DeviceRecord& device, std::string_view access_key_hash, bool locked,
                        std::string_view message, double duration_seconds, double timeout) {
  if (!locked) return send_action(device, access_key_hash, "unlock", {}, timeout);
  // Truncated toward zero, then clamped; NaN takes the shortest lock.
  const double whole = std::isnan(duration_seconds) ? 30.0 : std::trunc(duration_seconds);
  const auto duration = static_cast<std::int64_t>(std::clamp(whole, 30.0, 1800.0));
  return send_action(device, access_key_hash, "lock",
                     Object{{"message", trimmed_and_cut(message, MAX_LOCK_MESSAGE_CHARS)},
                            {"duration_seconds", duration}},
                     timeout);
}

Object send_action(const DeviceRecord& device, std::string_view access_key_hash, std::string_view command,
                   const Object& values, double timeout) {
  Object body{{"command", command}};
  for (const auto& [name, value] : values) body.set(name, value);
  return _request_json(device, "POST", "/api/command", lan_protocol::write_compact(Value(std::move(body))),
                       access_key_hash, timeout);
}

Object request_remote_control(const DeviceRecord& device, std::string_view access_key_hash,
                              std::string_view teacher_label, double timeout) {
  const Object body{{"teacher_label", trimmed_and_cut(teacher_label, MAX_TEACHER_LABEL_CHARS)}};
  return _request_json(device, "POST", "/api/remote/request", lan_protocol::write_compact(Value(body)),
                       access_key_hash, timeout);
}

Object send_remote_event(const DeviceRecord& device, std::string_view access_key_hash,
                         std::string_view session_token, const Object& event, int monitor, double timeout) {
  const Object body{{"session_token", session_token},
                    {"monitor", clamp_int(monitor, 0, MAX_MONITOR_INDEX)},
                    {"event", event}};
  return _request_json(device, "POST", "/api/remote/event", lan_protocol::write_compact(Value(body)),
                       access_key_hash, timeout);
}

Object stop_remote_control(const DeviceRecord& device, std::string_view access_key_hash,
                           std::string_view session_token, double timeout) {
  const std::string body = lan_protocol::write_compact_ascii(Value(Object{{"session_token", session_token}}));
  return _request_json(device, "POST", "/api/remote/stop", body, access_key_hash, timeout);
}

}  // namespace deskmora
