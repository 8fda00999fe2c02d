#include "agent/session_helper.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "agent/session_link.h"
#include "agent/steady_clock.h"

namespace agent {

using lan_protocol::Array;
using lan_protocol::Object;
using lan_protocol::Value;

namespace {

const std::string* string_of(const Object& o, const char* key) {
  const Value* v = o.find(key);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

int int_of(const Object& o, const char* key) {
  const Value* v = o.find(key);
  std::optional<std::int64_t> n = v != nullptr && v->is_integer() ? v->as_integer().to_int64() : std::nullopt;
  return n && *n >= INT32_MIN && *n <= INT32_MAX ? static_cast<int>(*n) : 0;
}

double number_of(const Object& o, const char* key) {
  const Value* v = o.find(key);
  if (v == nullptr) return 0;
  if (v->is_real()) return v->as_real();
  return int_of(o, key);
}

const char* answer_name(ConsentAnswer answer) {
  switch (answer) {
    case ConsentAnswer::granted: return "granted";
    case ConsentAnswer::denied: return "denied";
    case ConsentAnswer::withdrawn: return "withdrawn";
    case ConsentAnswer::gone: return "gone";
    case ConsentAnswer::closed: break;
  }
  return "closed";
}

class Server {
 public:
  Server(SessionChannel& channel, Desktop& desktop, std::function<void()> prepare_thread)
      : channel_(channel), desktop_(desktop), prepare_thread_(std::move(prepare_thread)) {}

  void run() {
    while (std::optional<SessionMessage> message = read_session_message(channel_)) {
      const std::string* name = string_of(message->header, "op");
      if (name == nullptr) continue;
      if (*name == "withdraw") {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = withdrawn_.find(int_of(message->header, "id"));
        if (found != withdrawn_.end()) *found->second = true;
        continue;
      }
      if (*name == "session_ended") {
        desktop_.session_ended();
        continue;
      }
      if (*name == "ask_consent") {
        // Known before its thread runs: a withdrawal may follow at once.
        std::lock_guard<std::mutex> hold(lock_);
        withdrawn_[int_of(message->header, "id")] = std::make_shared<std::atomic<bool>>(gone_);
      }
      reap();
      auto done = std::make_shared<std::atomic<bool>>(false);
      workers_.push_back(Worker{std::thread([this, m = std::move(*message), done] {
                                  if (prepare_thread_) prepare_thread_();
                                  answer(m.header);
                                  *done = true;
                                }),
                                done});
    }
    // The service went: a question still on the screen goes with it.
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (auto& [id, flag] : withdrawn_) *flag = true;
      gone_ = true;
    }
    channel_.shut_down();
    for (Worker& w : workers_) w.thread.join();
    // A session can't outlive the service that granted it; its end button
    // would call into this server.
    desktop_.session_ended();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void reap() {
    for (auto w = workers_.begin(); w != workers_.end();) {
      if (*w->done) {
        w->thread.join();
        w = workers_.erase(w);
      } else {
        ++w;
      }
    }
  }

  void send(const SessionMessage& message) {
    std::lock_guard<std::mutex> hold(write_lock_);
    send_session_message(channel_, message);
  }

  void answer(const Object& request) {
    const Value* id = request.find("id");
    SessionMessage reply;
    if (id != nullptr) reply.header.append_unique("id", *id);
    try {
      carry_out(request, reply);
    } catch (const DesktopRefusal& e) {
      Object refused;
      refused.append_unique("status", Value(e.status()));
      refused.append_unique("message", Value(std::string(e.what())));
      reply.header.set("refusal", Value(std::move(refused)));
    } catch (const std::exception& e) {
      Object refused;
      refused.append_unique("status", Value(500));
      refused.append_unique("message", Value(std::string(e.what())));
      reply.header.set("refusal", Value(std::move(refused)));
    }
    send(reply);
  }

  void carry_out(const Object& request, SessionMessage& reply) {
    const std::string name = *string_of(request, "op");
    const std::string* text = string_of(request, "text");
    const std::string* label = string_of(request, "teacher_label");
    if (name == "monitor_count") {
      reply.header.append_unique("value", Value(desktop_.monitor_count()));
    } else if (name == "capabilities") {
      Array names;
      for (const std::string& c : desktop_.capabilities()) names.emplace_back(c);
      reply.header.append_unique("value", Value(std::move(names)));
    } else if (name == "capture") {
      reply.data =
          desktop_.capture(int_of(request, "monitor"), int_of(request, "width"), int_of(request, "quality"));
    } else if (name == "show_message") {
      desktop_.show_message(text != nullptr ? *text : std::string());
    } else if (name == "lock") {
      desktop_.lock(text != nullptr ? *text : std::string(), number_of(request, "seconds"));
    } else if (name == "unlock") {
      desktop_.unlock();
    } else if (name == "ask_consent") {
      const int id = int_of(request, "id");
      std::shared_ptr<std::atomic<bool>> withdrawn;
      {
        std::lock_guard<std::mutex> hold(lock_);
        withdrawn = withdrawn_[id];
      }
      const ConsentAnswer a = desktop_.ask_consent(label != nullptr ? *label : std::string(),
                                                   steady_seconds() + number_of(request, "seconds"),
                                                   [withdrawn] { return withdrawn->load(); });
      {
        std::lock_guard<std::mutex> hold(lock_);
        withdrawn_.erase(id);
      }
      reply.header.append_unique("answer", Value(std::string(answer_name(a))));
    } else if (name == "session_began") {
      desktop_.session_began(label != nullptr ? *label : std::string(), [this] {
        Object event;
        event.append_unique("event", Value(std::string("student_ends")));
        send(SessionMessage{event, {}});
      });
    } else if (name == "inject") {
      const Value* event = request.find("event");
      if (event == nullptr || !event->is_object()) throw DesktopRefusal(400, "เหตุการณ์ควบคุมไม่ถูกต้อง");
      desktop_.inject(InputEvent{int_of(request, "monitor"), event->as_object()});
    } else if (name == "power") {
      const std::string* command = string_of(request, "command");
      desktop_.power(command != nullptr && *command == "shutdown" ? PowerCommand::shutdown : PowerCommand::restart);
    } else {
      throw DesktopRefusal(400, "unknown call " + name);
    }
  }

  SessionChannel& channel_;
  Desktop& desktop_;
  const std::function<void()> prepare_thread_;
  std::mutex write_lock_;
  std::mutex lock_;
  std::map<int, std::shared_ptr<std::atomic<bool>>> withdrawn_;
  bool gone_ = false;
  std::vector<Worker> workers_;
};

}  // namespace

void serve_session(SessionChannel& channel, Desktop& desktop, std::function<void()> prepare_thread) {
  Server(channel, desktop, std::move(prepare_thread)).run();
}

}  // namespace agent
