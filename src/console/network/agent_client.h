// The agent's HTTP API: one blocking call per operation, each request signed
// (X-Quorvane-* headers), sent on its own connection and bounded by a
// time-out per wait. Every failure is one TeacherNetworkError whose text can
// be shown as it stands; misuse is std::invalid_argument.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/model/device_record.h"
#include "lan_protocol/http_auth.h"
#include "lan_protocol/json_value.h"
#include "lan_protocol/power_command.h"

namespace deskmora {

inline constexpr std::size_t MAX_JSON_REPLY_BYTES = 1048576;
inline constexpr std::size_t MAX_SCREEN_BYTES = 8388608;
inline constexpr const char* DEFAULT_LOCK_MESSAGE = "ครูล็อกหน้าจอชั่วคราว";
// The longest message to the students, in code points.
inline constexpr std::size_t MAX_MESSAGE_CHARS = 1000;
inline constexpr const char* DEFAULT_TEACHER_LABEL = "Quorvane Deskmora";
inline constexpr const char* ACCEPT_VALUE = "application/json, image/jpeg";

// A signed request, ready to send.
struct AgentRequest {
  std::string method;  // upper case
  std::string target;  // as in the request line and the signature
  std::string url;     // http://{address}:{port}{target}
  std::string host;    // {address}:{port}
  std::string body;    // sent only when the method is not GET
  // The three signed headers, Accept, and Content-Type for a non-empty body.
  lan_protocol::HeaderList headers;
};

// Signs method (upper-cased), target and body now, with a nonce of its own.
AgentRequest _build_request(const DeviceRecord& device, std::string_view method, std::string_view target,
                            std::string_view body, std::string_view access_key_hash);

// Sends the request and returns the reply object. Throws TeacherNetworkError:
// "เชื่อมต่อ {computer_name} ไม่สำเร็จ: {error}" when it can't be exchanged,
// the agent's "message" or the reason phrase for a status outside 2xx, and
// "{computer_name} ตอบกลับข้อมูลไม่ถูกต้อง" when the first 1048576 bytes of
// a 2xx body are not a UTF-8 JSON object.
lan_protocol::Object _request_json(const DeviceRecord& device, std::string_view method, std::string_view target,
                                   std::string_view body, std::string_view access_key_hash, double timeout);

// GET /api/status.
lan_protocol::Object fetch_status(const DeviceRecord& device, std::string_view access_key_hash,
                                  double timeout = 2.0);

// GET /api/screen with width clamped to 320..3840, quality to 30..85 and
// monitor to 0..15. Returns the JPEG bytes undecoded (cut at 8388608 bytes).
// Throws TeacherNetworkError: "รับภาพจาก {computer_name} ไม่สำเร็จ: {error}"
// ({error} "HTTP Error {status}: {reason}" for a status outside 2xx), or
// "{computer_name} ส่งข้อมูลภาพไม่ถูกต้อง" when the Content-Type lacks
// "image/jpeg" or the body is empty.
std::string fetch_screen(const DeviceRecord& device, std::string_view access_key_hash, int width = 640,
                         int quality = 55, int monitor = 0, double timeout = 2.5);

// {"command":"restart"} or {"command":"shutdown"} (compact ASCII text).
lan_protocol::Object send_command(const DeviceRecord& device, std::string_view access_key_hash,
                                  lan_protocol::PowerCommand command, double timeout = 3.0);

// A message to the students as it is sent: trimmed and cut to
// MAX_MESSAGE_CHARS code points. Empty means there is nothing to send.
std::string message_text(std::string_view typed);

// message_text(message); empty throws std::invalid_argument("Message is
// required").
lan_protocol::Object send_message(const DeviceRecord& device, std::string_view access_key_hash,
                                  std::string_view message, double timeout = 3.0);

// Locked: {"command":"lock","message":…,"duration_seconds":…} with the
// message trimmed and cut to 500 code points and the duration truncated and
// clamped to 30..1800. Unlocked: {"command":"unlock"}.
lan_protocol::Object send_screen_lock(const DeviceRecord& device, std::string_view access_key_hash, bool locked,
                                      std::string_view message = DEFAULT_LOCK_MESSAGE,
                                      double duration_seconds = 300, double timeout = 3.0);

// POST /api/command with `command` first, then the members of `values` in
// their order; a "command" among them replaces the first member's value.
lan_protocol::Object send_action(const DeviceRecord& device, std::string_view access_key_hash,
                                 std::string_view command, const lan_protocol::Object& values = {},
                                 double timeout = 3.0);

// POST /api/remote/request with the label trimmed and cut to 80 code points.
// Waits up to `timeout` for the student to answer.
lan_protocol::Object request_remote_control(const DeviceRecord& device, std::string_view access_key_hash,
                                            std::string_view teacher_label = DEFAULT_TEACHER_LABEL,
                                            double timeout = 50.0);

// POST /api/remote/event: {"session_token":…,"monitor":…,"event":…}, the
// monitor clamped to 0..15, the event object unchanged.
lan_protocol::Object send_remote_event(const DeviceRecord& device, std::string_view access_key_hash,
                                       std::string_view session_token, const lan_protocol::Object& event,
                                       int monitor = 0, double timeout = 2.0);

// POST /api/remote/stop: {"session_token":…} as compact ASCII text.
lan_protocol::Object stop_remote_control(const DeviceRecord& device, std::string_view access_key_hash,
                                         std::string_view session_token, double timeout = 3.0);

}  // namespace deskmora
