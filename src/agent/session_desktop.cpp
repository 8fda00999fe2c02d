#include "agent/session_desktop.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>

#include "agent/steady_clock.h"

namespace agent {

using lan_protocol::Array;
using lan_protocol::Object;
using lan_protocol::Value;

namespace {

// A helper that holds a plain call longer than this is treated as gone for
// that call (an X server that hangs must not hold the HTTP workers).
constexpr double CALL_SECONDS = 10;
// How often a held consent question looks whether the console gave it up.
constexpr auto WITHDRAWN_POLL = std::chrono::milliseconds(100);

const char* LINK_LOST_MESSAGE = "หน้าจอของนักเรียนไม่ตอบสนอง";

Object op(const char* name) {
  Object o;
  o.append_unique("op", Value(std::string(name)));
  return o;
}

const std::string* string_of(const Object& o, const char* key) {
  const Value* v = o.find(key);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

}  // namespace

struct SessionDesktop::Link {
  std::unique_ptr<SessionChannel> channel;
  std::string student_name;
  std::mutex write_lock;

  std::mutex lock;
  std::condition_variable changed;
  bool closed = false;
  std::int64_t next_id = 1;
  std::map<std::int64_t, std::optional<SessionMessage>> answers;  // asked; filled when answered
  std::function<void()> student_ends;

  void close_down() {
    {
      std::lock_guard<std::mutex> hold(lock);
      closed = true;
    }
    channel->shut_down();
    changed.notify_all();
  }

  // Runs on the link's own thread until the helper goes.
  void read_answers() {
    while (std::optional<SessionMessage> message = read_session_message(*channel)) {
      const Value* id = message->header.find("id");
      const std::string* event = string_of(message->header, "event");
      if (id != nullptr && id->is_integer()) {
        std::optional<std::int64_t> n = id->as_integer().to_int64();
        std::lock_guard<std::mutex> hold(lock);
        auto waiting = n ? answers.find(*n) : answers.end();
        if (waiting != answers.end()) waiting->second = std::move(*message);
        changed.notify_all();
      } else if (event != nullptr && *event == "student_ends") {
        std::function<void()> ends;
        {
          std::lock_guard<std::mutex> hold(lock);
          ends = std::move(student_ends);
          student_ends = nullptr;
        }
        if (ends) ends();
      }
    }
    close_down();
    // The student logged out (or the helper died): a session granted on
    // that desktop ends with it, as if the student had ended it.
    std::function<void()> ends;
    {
      std::lock_guard<std::mutex> hold(lock);
      ends = std::move(student_ends);
      student_ends = nullptr;
    }
    if (ends) ends();
  }
};

SessionDesktop::SessionDesktop(Picture no_session_picture, CarryOut carry_out)
    : no_session_picture_(std::move(no_session_picture)), carry_out_(std::move(carry_out)) {}

SessionDesktop::~SessionDesktop() {
  std::vector<std::thread> readers;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (link_) link_->close_down();
    link_.reset();
    readers.swap(readers_);
  }
  for (std::thread& t : readers) t.join();
}

bool SessionDesktop::attach(std::unique_ptr<SessionChannel> channel, std::string student_name) {
  std::lock_guard<std::mutex> hold(lock_);
  if (link_) {
    std::lock_guard<std::mutex> hold_link(link_->lock);
    if (!link_->closed) return false;
  }
  // Threads of links that are gone have ended or are ending: collect them.
  for (std::thread& t : readers_) t.join();
  readers_.clear();
  auto link = std::make_shared<Link>();
  link->channel = std::move(channel);
  link->student_name = std::move(student_name);
  link_ = link;
  readers_.emplace_back([link] { link->read_answers(); });
  return true;
}

void SessionDesktop::detach() {
  std::lock_guard<std::mutex> hold(lock_);
  if (link_) link_->close_down();
}

std::shared_ptr<SessionDesktop::Link> SessionDesktop::current() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!link_) return nullptr;
  std::lock_guard<std::mutex> hold_link(link_->lock);
  return link_->closed ? nullptr : link_;
}

bool SessionDesktop::connected() { return current() != nullptr; }

std::optional<SessionMessage> SessionDesktop::call(Object request, double seconds,
                                                   const std::function<bool()>& withdrawn) {
  std::shared_ptr<Link> link = current();
  if (!link) return std::nullopt;
  std::int64_t id = 0;
  {
    std::lock_guard<std::mutex> hold(link->lock);
    id = link->next_id++;
    link->answers.emplace(id, std::nullopt);
  }
  request.set("id", Value(id));
  bool sent = false;
  {
    std::lock_guard<std::mutex> hold(link->write_lock);
    sent = send_session_message(*link->channel, SessionMessage{request, {}});
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool told_withdrawn = false;
  std::unique_lock<std::mutex> hold(link->lock);
  while (sent && !link->answers[id] && !link->closed && std::chrono::steady_clock::now() < give_up) {
    if (withdrawn && !told_withdrawn && withdrawn()) {
      // The helper takes its question away and answers "withdrawn".
      told_withdrawn = true;
      Object withdraw = op("withdraw");
      withdraw.append_unique("id", Value(id));
      hold.unlock();
      {
        std::lock_guard<std::mutex> hold_write(link->write_lock);
        send_session_message(*link->channel, SessionMessage{withdraw, {}});
      }
      hold.lock();
      continue;
    }
    link->changed.wait_for(hold, WITHDRAWN_POLL);
  }
  std::optional<SessionMessage> answer = std::move(link->answers[id]);
  link->answers.erase(id);
  hold.unlock();
  if (!answer) throw DesktopRefusal(503, LINK_LOST_MESSAGE);
  if (const Value* refused = answer->header.find("refusal"); refused != nullptr && refused->is_object()) {
    const Value* status = refused->as_object().find("status");
    const std::string* message = string_of(refused->as_object(), "message");
    const std::int64_t code =
        status != nullptr && status->is_integer() ? status->as_integer().to_int64().value_or(0) : 0;
    throw DesktopRefusal(code >= 400 && code < 600 ? static_cast<int>(code) : 503,
                         message != nullptr ? *message : LINK_LOST_MESSAGE);
  }
  return answer;
}

SessionMessage SessionDesktop::call_session(Object request, double seconds) {
  std::optional<SessionMessage> answer = call(std::move(request), seconds);
  if (!answer) throw DesktopRefusal(409, NO_SESSION_MESSAGE);
  return std::move(*answer);
}

int SessionDesktop::monitor_count() {
  try {
    std::optional<SessionMessage> answer = call(op("monitor_count"), CALL_SECONDS);
    const Value* n = answer ? answer->header.find("value") : nullptr;
    std::optional<std::int64_t> count = n != nullptr && n->is_integer() ? n->as_integer().to_int64() : std::nullopt;
    if (count && *count >= 1 && *count <= 64) return static_cast<int>(*count);
  } catch (const DesktopRefusal&) {
  }
  return 1;  // the "no session" picture
}

std::vector<std::string> SessionDesktop::capabilities() {
  try {
    std::optional<SessionMessage> answer = call(op("capabilities"), CALL_SECONDS);
    const Value* list = answer ? answer->header.find("value") : nullptr;
    if (list != nullptr && list->is_array()) {
      std::vector<std::string> names;
      for (const Value& v : list->as_array()) {
        if (v.is_string()) names.push_back(v.as_string());
      }
      return names;
    }
  } catch (const DesktopRefusal&) {
  }
  // Nobody to show a message to, lock or ask: a picture and the power.
  return {"screen", "power"};
}

StudentSession SessionDesktop::session() {
  std::shared_ptr<Link> link = current();
  return link ? StudentSession{true, link->student_name} : StudentSession{};
}

std::string SessionDesktop::capture(int monitor, int width, int quality) {
  Object request = op("capture");
  request.append_unique("monitor", Value(monitor));
  request.append_unique("width", Value(width));
  request.append_unique("quality", Value(quality));
  std::optional<SessionMessage> answer = call(std::move(request), CALL_SECONDS);
  if (!answer) return no_session_picture_(width, quality);
  return std::move(answer->data);
}

void SessionDesktop::show_message(const std::string& text) {
  Object request = op("show_message");
  request.append_unique("text", Value(text));
  call_session(std::move(request), CALL_SECONDS);
}

void SessionDesktop::lock(const std::string& text, double duration_seconds) {
  Object request = op("lock");
  request.append_unique("text", Value(text));
  request.append_unique("seconds", Value(duration_seconds));
  call_session(std::move(request), CALL_SECONDS);
}

void SessionDesktop::unlock() {
  // Nobody logged in: nothing is locked.
  call(op("unlock"), CALL_SECONDS);
}

ConsentAnswer SessionDesktop::ask_consent(const std::string& teacher_label, double deadline,
                                          const std::function<bool()>& withdrawn) {
  const double seconds = deadline - steady_seconds();
  Object request = op("ask_consent");
  request.append_unique("teacher_label", Value(teacher_label));
  request.append_unique("seconds", Value(seconds));
  // A little longer than the question: the helper answers "closed" itself.
  std::optional<SessionMessage> answer = call(std::move(request), seconds + CALL_SECONDS, withdrawn);
  if (!answer) throw DesktopRefusal(409, NO_SESSION_MESSAGE);
  const std::string* a = string_of(answer->header, "answer");
  if (a == nullptr) return ConsentAnswer::closed;
  if (*a == "granted") return ConsentAnswer::granted;
  if (*a == "denied") return ConsentAnswer::denied;
  if (*a == "withdrawn") return ConsentAnswer::withdrawn;
  if (*a == "gone") return ConsentAnswer::gone;
  return ConsentAnswer::closed;
}

void SessionDesktop::session_began(const std::string& teacher_label, std::function<void()> student_ends) {
  std::shared_ptr<Link> link = current();
  if (!link) return;
  {
    std::lock_guard<std::mutex> hold(link->lock);
    link->student_ends = std::move(student_ends);
  }
  Object request = op("session_began");
  request.append_unique("teacher_label", Value(teacher_label));
  try {
    call(std::move(request), CALL_SECONDS);
  } catch (const DesktopRefusal&) {
    // The mark could not be shown; the session still ends on time.
  }
}

void SessionDesktop::session_ended() {
  std::shared_ptr<Link> link = current();
  if (!link) return;
  {
    std::lock_guard<std::mutex> hold(link->lock);
    link->student_ends = nullptr;
  }
  // Told, not asked: the student's end button calls this on the thread that
  // reads the answers, which could not then read its own.
  std::lock_guard<std::mutex> hold(link->write_lock);
  send_session_message(*link->channel, SessionMessage{op("session_ended"), {}});
}

void SessionDesktop::inject(const InputEvent& event) {
  Object request = op("inject");
  request.append_unique("monitor", Value(event.monitor));
  request.append_unique("event", Value(event.event));
  call_session(std::move(request), CALL_SECONDS);
}

void SessionDesktop::power(PowerCommand command) {
  Object request = op("power");
  request.append_unique("command", Value(std::string(lan_protocol::power_command_name(command))));
  try {
    // The student's warning; with nobody logged in there is no one to warn.
    call(std::move(request), CALL_SECONDS);
  } catch (const DesktopRefusal&) {
  }
  carry_out_(command);
}

}  // namespace agent
