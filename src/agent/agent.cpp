#include "agent/agent.h"

#include "agent/input_event_check.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/integer.h"
#include "lan_protocol/text.h"
#include "lan_protocol/payload.h"

namespace agent {

using lan_protocol::Array;
using lan_protocol::Object;
using lan_protocol::Value;

namespace {

constexpr std::size_t MOST_MESSAGE_CHARS = 1000;
constexpr std::size_t MOST_LOCK_TEXT_CHARS = 500;

Object ok_reply(std::string message = {}) {
  Object o;
  o.append_unique("ok", Value(true));
  if (!message.empty()) o.append_unique("message", Value(std::move(message)));
  return o;
}

const std::string* string_member(const Object& o, std::string_view key) {
  const Value* v = o.find(key);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

}  // namespace

Reply refusal(int status, const std::string& message) {
  Object o;
  o.append_unique("ok", Value(false));
  o.append_unique("message", Value(message));
  return Reply{status, std::move(o)};
}

Agent::Agent(AgentIdentity identity, Desktop& desktop, SteadyClock clock)
    : identity_(std::move(identity)), desktop_(desktop), clock_(std::move(clock)) {}

void Agent::settle_locked(double now, bool& ended) {
  if (locked_until_ > 0 && now >= locked_until_) {
    locked_until_ = 0;
    lock_message_.clear();
  }
  if (!remote_token_.empty() && now >= remote_until_) ended = end_session_locked() || ended;
}

bool Agent::end_session_locked() {
  if (remote_token_.empty()) return false;
  remote_token_.clear();
  teacher_label_.clear();
  return true;
}

void Agent::settle() {
  bool ended = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    settle_locked(clock_(), ended);
  }
  if (ended) desktop_.session_ended();
}

void Agent::forget_state() {
  std::lock_guard<std::mutex> hold(lock_);
  locked_until_ = 0;
  lock_message_.clear();
  last_message_.clear();
  remote_token_.clear();
  teacher_label_.clear();
  pending_power_.clear();
}

int Agent::requests_waiting() {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_waiting_;
}

Object Agent::description() {
  // Asked first and outside the lock: a desktop may call back into the agent.
  StudentSession student = desktop_.session();
  int monitors = desktop_.monitor_count();
  Array capabilities;
  for (const std::string& c : desktop_.capabilities()) capabilities.emplace_back(c);
  settle();
  std::lock_guard<std::mutex> hold(lock_);
  Object d;
  d.append_unique("device_id", Value(identity_.device_id));
  d.append_unique("computer_name", Value(identity_.computer_name));
  d.append_unique("school_name", Value(identity_.school_name));
  d.append_unique("room_name", Value(identity_.room_name));
  d.append_unique("student_name", Value(student.logged_in ? student.student_name : std::string()));
  d.append_unique("logged_in", Value(student.logged_in));
  d.append_unique("app_version", Value(std::string(lan_protocol::kVersion)));
  d.append_unique("control_port", Value(identity_.control_port));
  d.append_unique("monitor_count", Value(monitors));
  d.append_unique("capabilities", Value(std::move(capabilities)));
  d.append_unique("remote_control_active", Value(!remote_token_.empty()));
  d.append_unique("locked", Value(locked_until_ > 0));
  d.append_unique("platform", Value(identity_.platform));
  return d;
}

Reply Agent::status() {
  Object reply = ok_reply();
  reply.append_unique("device", Value(description()));
  std::lock_guard<std::mutex> hold(lock_);
  reply.append_unique("locked", Value(locked_until_ > 0));
  reply.append_unique("lock_message", Value(lock_message_));
  reply.append_unique("last_message", Value(last_message_));
  reply.append_unique("remote_control_active", Value(!remote_token_.empty()));
  reply.append_unique("input_events", Value(event_count_));
  reply.append_unique("remote_requests_waiting", Value(requests_waiting_));
  reply.append_unique("pending_power", Value(pending_power_));
  return Reply{200, std::move(reply)};
}

Agent::Screen Agent::screen(int width, int quality, int monitor) {
  settle();
  if (monitor < 0 || monitor >= desktop_.monitor_count()) {
    return Screen{refusal(404, "ไม่มีจอภาพหมายเลข " + std::to_string(monitor)), {}};
  }
  try {
    return Screen{std::nullopt, desktop_.capture(monitor, width, quality)};
  } catch (const DesktopRefusal& e) {
    return Screen{refusal(e.status(), e.what()), {}};
  }
}

Reply Agent::command(const Object& body) {
  try {
    return carry_out_command(body);
  } catch (const DesktopRefusal& e) {
    return refusal(e.status(), e.what());
  }
}

Reply Agent::carry_out_command(const Object& body) {
  const std::string* cmd = string_member(body, "command");
  if (cmd == nullptr) return refusal(400, "ไม่มีคำสั่ง");
  settle();
  const double now = clock_();
  if (*cmd == "message") {
    const std::string* text = string_member(body, "message");
    std::string message = text != nullptr ? lan_protocol::trim(*text) : std::string();
    if (message.empty()) return refusal(400, "ไม่มีข้อความ");
    message = lan_protocol::first_code_points(message, MOST_MESSAGE_CHARS);
    // The desktop first: a computer nobody is logged in to refuses, and
    // then nothing was shown.
    desktop_.show_message(message);
    {
      std::lock_guard<std::mutex> hold(lock_);
      last_message_ = message;
    }
    return Reply{200, ok_reply("แสดงข้อความบนเครื่องนักเรียนแล้ว")};
  }
  if (*cmd == "lock") {
    const std::string* text = string_member(body, "message");
    const Value* d = body.find("duration_seconds");
    std::optional<lan_protocol::Integer> duration = d != nullptr ? lan_protocol::read_integer(*d) : std::nullopt;
    const double seconds = duration ? static_cast<double>(duration->clamp(1, static_cast<std::int64_t>(MOST_LOCK_SECONDS)))
                                    : DEFAULT_LOCK_SECONDS;
    const std::string message =
        text != nullptr ? lan_protocol::first_code_points(lan_protocol::trim(*text), MOST_LOCK_TEXT_CHARS) : std::string();
    desktop_.lock(message, seconds);
    {
      std::lock_guard<std::mutex> hold(lock_);
      locked_until_ = now + seconds;
      lock_message_ = message;
    }
    return Reply{200, ok_reply("ล็อกหน้าจอแล้ว")};
  }
  if (*cmd == "unlock") {
    {
      std::lock_guard<std::mutex> hold(lock_);
      locked_until_ = 0;
      lock_message_.clear();
    }
    desktop_.unlock();
    return Reply{200, ok_reply("ปลดล็อกหน้าจอแล้ว")};
  }
  if (*cmd == "restart" || *cmd == "shutdown") {
    const bool restart = *cmd == "restart";
    {
      std::lock_guard<std::mutex> hold(lock_);
      pending_power_ = *cmd;
    }
    desktop_.power(restart ? PowerCommand::restart : PowerCommand::shutdown);
    return Reply{200, ok_reply(restart ? "เครื่องจะรีสตาร์ตใน 15 วินาที" : "เครื่องจะปิดใน 15 วินาที")};
  }
  return refusal(400, "ไม่รู้จักคำสั่งนี้");
}

Reply Agent::remote_request(const Object& body, const std::function<bool()>& withdrawn) {
  const std::string* label = string_member(body, "teacher_label");
  const std::string teacher_label = label != nullptr ? *label : std::string();
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++requests_waiting_;
  }
  ConsentAnswer answer = ConsentAnswer::gone;
  try {
    answer = desktop_.ask_consent(teacher_label, clock_() + CONSENT_SECONDS, withdrawn);
  } catch (const DesktopRefusal& e) {
    std::lock_guard<std::mutex> hold(lock_);
    --requests_waiting_;
    return refusal(e.status(), e.what());
  } catch (...) {
    std::lock_guard<std::mutex> hold(lock_);
    --requests_waiting_;
    throw;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    --requests_waiting_;
  }
  switch (answer) {
    case ConsentAnswer::denied: return refusal(403, "นักเรียนไม่อนุญาตให้ควบคุมเครื่อง");
    case ConsentAnswer::closed: return Reply{200, ok_reply("นักเรียนปิดหน้าต่างขออนุญาต")};
    case ConsentAnswer::withdrawn: return refusal(503, "ครูยกเลิกคำขอควบคุมแล้ว");
    case ConsentAnswer::gone: return refusal(503, "เครื่องนักเรียนปิดไปแล้ว");
    case ConsentAnswer::granted: break;
  }
  const std::string token = lan_protocol::random_hex(16);
  bool replaced = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    replaced = end_session_locked();
    remote_token_ = token;
    remote_until_ = clock_() + SESSION_SECONDS;
    teacher_label_ = teacher_label;
  }
  if (replaced) desktop_.session_ended();
  // The student's end button stops only the session it was shown for.
  desktop_.session_began(teacher_label, [this, token] {
    bool ended = false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (remote_token_ == token) ended = end_session_locked();
    }
    if (ended) desktop_.session_ended();
  });
  Object reply = ok_reply("นักเรียนอนุญาตให้ควบคุมแล้ว");
  reply.append_unique("session_token", Value(token));
  reply.append_unique("expires_in", Value(static_cast<int>(SESSION_SECONDS)));
  return Reply{200, std::move(reply)};
}

Reply Agent::remote_event(const Object& body) {
  const std::string* token = string_member(body, "session_token");
  const Value* monitor_value = body.find("monitor");
  const Value* event_value = body.find("event");
  settle();
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (token == nullptr || remote_token_.empty() || *token != remote_token_) {
      return refusal(403, "ไม่มีสิทธิ์ควบคุมเครื่องนี้");
    }
  }
  if (monitor_value == nullptr || !monitor_value->is_integer() || event_value == nullptr ||
      !event_value->is_object() || !valid_input_event(event_value->as_object())) {
    return refusal(400, "เหตุการณ์ควบคุมไม่ถูกต้อง");
  }
  auto monitor = monitor_value->as_integer().to_int64();
  if (!monitor || *monitor < 0 || *monitor >= desktop_.monitor_count()) return refusal(400, "ไม่มีจอภาพนี้");
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++event_count_;
  }
  try {
    desktop_.inject(InputEvent{static_cast<int>(*monitor), event_value->as_object()});
  } catch (const DesktopRefusal& e) {
    return refusal(e.status(), e.what());
  }
  return Reply{200, ok_reply()};
}

Reply Agent::remote_stop(const Object& body) {
  const std::string* token = string_member(body, "session_token");
  int outcome = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (remote_token_.empty()) {
      outcome = 0;
    } else if (token == nullptr || *token != remote_token_) {
      outcome = -1;
    } else {
      end_session_locked();
      outcome = 1;
    }
  }
  if (outcome < 0) return refusal(403, "รหัสการควบคุมไม่ตรงกัน");
  if (outcome > 0) desktop_.session_ended();
  return Reply{200, ok_reply(outcome > 0 ? "หยุดการควบคุมแล้ว" : "ไม่มีการควบคุมอยู่")};
}

}  // namespace agent
