#include "tools/agent_sim/http_api.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "lan_protocol/clock.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/http_auth.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/text.h"
#include "lan_protocol/utf8.h"
#include "tools/agent_sim/load_agents.h"
#include "tools/agent_sim/screen_renderer.h"

namespace agent_sim {

using lan_protocol::Object;
using lan_protocol::Value;

namespace {

constexpr double kBannerSeconds = 60;
constexpr double kSessionSeconds = 15 * 60;
constexpr std::size_t kMaxBody = 1 << 20;
constexpr std::size_t kOversizeScreen = 9 * 1024 * 1024;
constexpr std::size_t kKeptEvents = 1000;
constexpr std::size_t kTypedChars = 40;

Object ok_reply(std::string message = {}) {
  Object o;
  o.append_unique("ok", Value(true));
  if (!message.empty()) o.append_unique("message", Value(std::move(message)));
  return o;
}

void send_json(httplib::Response& res, int status, const Object& body) {
  res.status = status;
  res.set_content(lan_protocol::write_compact(Value(body)), "application/json; charset=utf-8");
}

void refuse(httplib::Response& res, int status, const std::string& message) {
  Object o;
  o.append_unique("ok", Value(false));
  o.append_unique("message", Value(message));
  send_json(res, status, o);
}

// Sleeps up to `seconds`, waking early when the classroom stops or the agent
// goes away (a powered-off computer answers nothing more).
void pause(HttpContext& ctx, Agent& agent, double seconds) {
  double until = steady_seconds() + seconds;
  while (!ctx.stopping && agent.present(steady_seconds())) {
    double left = until - steady_seconds();
    if (left <= 0) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 0.05)));
  }
}

int int_param(const httplib::Request& req, const char* name, int fallback, int low, int high) {
  if (!req.has_param(name)) return fallback;
  auto v = lan_protocol::parse_integer_text(req.get_param_value(name));
  if (!v) return fallback;
  return static_cast<int>(v->clamp(low, high));
}

const std::string* string_member(const Object& o, std::string_view key) {
  const Value* v = o.find(key);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

class Handler {
 public:
  Handler(Agent& agent, HttpContext& ctx) : agent_(agent), ctx_(ctx) {}

  void operator()(const httplib::Request& req, httplib::Response& res) {
    // A held request is logged when it ends; when it arrived is kept too.
    const double received = lan_protocol::system_wall_seconds();
    lan_protocol::HeaderList headers;
    for (const auto& [name, value] : req.headers) headers.emplace_back(name, value);
    auto auth = lan_protocol::verify_http_auth(req.method, req.target, req.body, headers, ctx_.options.access_key_hash);
    bool fresh = auth.accepted && agent_.replay_guard.accept(auth.nonce);
    try {
      if (!auth.accepted) {
        refuse(res, 401, "ยืนยันตัวตนไม่ผ่าน: คีย์ห้องเรียนหรือเวลาของเครื่องไม่ตรงกัน");
      } else if (!fresh) {
        refuse(res, 401, "ยืนยันตัวตนไม่ผ่าน: คำขอนี้เคยได้รับแล้ว");
      } else {
        serve(req, res);
      }
    } catch (const std::exception& e) {
      refuse(res, 500, std::string("agent error: ") + e.what());
    }
    log(req, headers, fresh, res.status, received);
  }

 private:
  void log(const httplib::Request& req, const lan_protocol::HeaderList& headers, bool verified, int status,
           double received) {
    if (!ctx_.log.enabled()) return;
    Object h;
    for (const auto& [name, value] : headers) {
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      h.set(name, peer_text(value));
    }
    Object entry;
    entry.append_unique("kind", Value("http"));
    entry.append_unique("received", Value(received));
    entry.append_unique("agent", Value(agent_.address));
    entry.append_unique("number", Value(agent_.number));
    entry.append_unique("method", peer_text(req.method));
    entry.append_unique("target", peer_text(req.target));
    entry.append_unique("verified", Value(verified));
    entry.append_unique("status", Value(status));
    entry.append_unique("headers", Value(std::move(h)));
    entry.append_unique("body", peer_text(req.body));
    ctx_.log.write(std::move(entry));
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    Misbehaviour mis = agent_.with_state([](AgentState& s) { return s.misbehaviour; });
    if (mis == Misbehaviour::error_message) return refuse(res, 503, "เครื่องนักเรียนไม่พร้อมให้บริการชั่วคราว");
    if (mis == Misbehaviour::error_plain) {
      res.status = 500;
      res.set_content("agent failure", "text/plain");
      return;
    }
    if (mis == Misbehaviour::stall) pause(ctx_, agent_, ctx_.options.stall_seconds);

    const std::string& path = req.path;
    bool get = req.method == "GET", post = req.method == "POST";
    if (get && path == "/api/status") return status(res);
    if (get && path == "/api/screen") return screen(req, res, mis);
    if (!post || (path != "/api/command" && path != "/api/remote/request" && path != "/api/remote/event" &&
                  path != "/api/remote/stop")) {
      return refuse(res, 404, "ไม่พบบริการนี้บนเครื่องนักเรียน");
    }
    std::optional<Object> body = lan_protocol::read_json_object(req.body);
    if (!body) return refuse(res, 400, "ข้อมูลคำขอไม่ถูกต้อง");
    if (path == "/api/command") {
      // Held like a computer too busy to answer; the console must give up
      // (or be closed) first.
      if (mis == Misbehaviour::hang_command) pause(ctx_, agent_, ctx_.options.stall_seconds);
      return command(*body, res);
    }
    if (path == "/api/remote/request") return remote_request(*body, res);
    if (path == "/api/remote/event") {
      // Answers that come late by differing amounts: events sent side by
      // side are then recorded out of the order they were sent in.
      if (mis == Misbehaviour::slow_events) pause(ctx_, agent_, event_delay());
      // An agent whose input takes a second each: what the console still
      // has waiting piles up behind it.
      if (mis == Misbehaviour::sluggish_events) pause(ctx_, agent_, 1.0);
      return remote_event(*body, res);
    }
    return remote_stop(*body, res);
  }

  void status(httplib::Response& res) {
    Object reply = ok_reply();
    reply.append_unique("device", Value(agent_.description(ctx_.options, steady_seconds())));
    agent_.with_state([&](AgentState& s) {
      reply.append_unique("locked", Value(s.locked_until > 0));
      reply.append_unique("lock_message", Value(s.lock_message));
      reply.append_unique("last_message", Value(s.last_message));
      reply.append_unique("remote_control_active", Value(!s.remote_token.empty()));
      reply.append_unique("input_events", Value(static_cast<std::int64_t>(s.event_count)));
      reply.append_unique("remote_requests_waiting", Value(s.requests_waiting));
      reply.append_unique("pending_power", Value(s.power_command));
    });
    send_json(res, 200, reply);
  }

  void screen(const httplib::Request& req, httplib::Response& res, Misbehaviour mis) {
    int width = int_param(req, "width", 640, 160, 3840);
    int quality = int_param(req, "quality", 55, 1, 100);
    int monitor = int_param(req, "monitor", 0, -1, 1000);
    if (monitor < 0 || monitor >= agent_.monitor_count) {
      return refuse(res, 404, "ไม่มีจอภาพหมายเลข " + std::to_string(monitor));
    }
    ScreenScene scene;
    double now = steady_seconds();
    scene.number = agent_.number;
    scene.hue = agent_.hue;
    scene.computer_name = agent_.computer_name;
    scene.address = agent_.address;
    scene.monitor = monitor;
    scene.monitor_count = agent_.monitor_count;
    scene.wall_time = lan_protocol::system_wall_seconds();
    scene.phase = now;
    agent_.with_state([&](AgentState& s) {
      if (s.logged_in) scene.student_latin = s.student_latin.empty() ? s.student_name : s.student_latin;
      scene.locked = s.locked_until > 0;
      scene.lock_message = s.lock_message;
      if (!s.last_message.empty() && now - s.message_at < kBannerSeconds) scene.banner = s.last_message;
      scene.remote_active = !s.remote_token.empty();
      scene.pointer_x = s.pointer_x;
      scene.pointer_y = s.pointer_y;
      scene.typed_text = s.typed_text;
    });
    auto draw = [&](const ScreenScene& shown) { return encode_jpeg(render_screen(shown, width), quality); };
    std::string jpeg = agent_.number <= ctx_.options.still_screens
                           ? agent_.still_screen.picture(scene, width, quality, draw)
                           : draw(scene);
    if (ctx_.options.screen_bytes > 0) jpeg = padded_jpeg(std::move(jpeg), static_cast<std::size_t>(ctx_.options.screen_bytes));
    res.status = 200;
    switch (mis) {
      case Misbehaviour::png_screen:
        res.set_content(std::move(jpeg), "image/png");
        return;
      case Misbehaviour::oversize_screen:
        // Bytes after the end-of-image marker: a decoder stops before them.
        jpeg.resize(kOversizeScreen, '\0');
        res.set_content(std::move(jpeg), "image/jpeg");
        return;
      case Misbehaviour::slow_body: {
        // About 40 pieces, one every 0.1 s: the whole body takes longer than
        // any single wait of the client's time-out, but no gap does.
        auto body = std::make_shared<std::string>(std::move(jpeg));
        std::size_t piece = std::max<std::size_t>(1, body->size() / 40 + 1);
        res.set_content_provider(body->size(), "image/jpeg",
                                 [this, body, piece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   std::size_t n = std::min(piece, body->size() - offset);
                                   if (offset > 0) pause(ctx_, agent_, 0.1);
                                   if (ctx_.stopping) return false;
                                   return sink.write(body->data() + offset, n);
                                 });
        return;
      }
      default:
        res.set_content(std::move(jpeg), "image/jpeg");
    }
  }

  void command(const Object& body, httplib::Response& res) {
    const std::string* cmd = string_member(body, "command");
    if (cmd == nullptr) return refuse(res, 400, "ไม่มีคำสั่ง");
    double now = steady_seconds();
    if (*cmd == "message") {
      const std::string* text = string_member(body, "message");
      std::string message = text != nullptr ? lan_protocol::trim(*text) : std::string();
      if (message.empty()) return refuse(res, 400, "ไม่มีข้อความ");
      agent_.with_state([&](AgentState& s) {
        s.last_message = lan_protocol::first_code_points(message, 1000);
        s.message_at = now;
      });
      return send_json(res, 200, ok_reply("แสดงข้อความบนเครื่องนักเรียนแล้ว"));
    }
    if (*cmd == "lock") {
      const std::string* text = string_member(body, "message");
      const Value* d = body.find("duration_seconds");
      std::optional<lan_protocol::Integer> duration = d != nullptr ? lan_protocol::read_integer(*d) : std::nullopt;
      double seconds = duration ? static_cast<double>(duration->clamp(1, 1800)) : 300.0;
      agent_.with_state([&](AgentState& s) {
        s.locked_until = now + seconds;
        s.lock_message = text != nullptr ? lan_protocol::first_code_points(lan_protocol::trim(*text), 500) : std::string();
      });
      return send_json(res, 200, ok_reply("ล็อกหน้าจอแล้ว"));
    }
    if (*cmd == "unlock") {
      agent_.with_state([&](AgentState& s) {
        s.locked_until = 0;
        s.lock_message.clear();
      });
      return send_json(res, 200, ok_reply("ปลดล็อกหน้าจอแล้ว"));
    }
    if (*cmd == "restart" || *cmd == "shutdown") {
      bool restart = *cmd == "restart";
      double away = restart ? ctx_.options.restart_seconds : ctx_.options.shutdown_seconds;
      agent_.with_state([&](AgentState& s) {
        s.power_command = *cmd;
        s.power_down_at = now + ctx_.options.power_delay;
        s.power_up_at = s.power_down_at + away;
      });
      return send_json(res, 200, ok_reply(restart ? "เครื่องจะรีสตาร์ตใน 15 วินาที" : "เครื่องจะปิดใน 15 วินาที"));
    }
    refuse(res, 400, "ไม่รู้จักคำสั่งนี้");
  }

  void remote_request(const Object& body, httplib::Response& res) {
    const std::string* label = string_member(body, "teacher_label");
    Consent consent =
        agent_.with_state([&](AgentState& s) { return s.consent ? *s.consent : ctx_.options.consent; });
    if (consent.mode == Consent::Mode::deny) return refuse(res, 403, "นักเรียนไม่อนุญาตให้ควบคุมเครื่อง");
    if (consent.mode == Consent::Mode::no_token) return send_json(res, 200, ok_reply("นักเรียนปิดหน้าต่างขออนุญาต"));
    if (consent.mode == Consent::Mode::wait) {
      agent_.with_state([](AgentState& s) { ++s.requests_waiting; });
      pause(ctx_, agent_, consent.wait_seconds);
      agent_.with_state([](AgentState& s) { --s.requests_waiting; });
      if (ctx_.stopping || !agent_.present(steady_seconds())) return refuse(res, 503, "เครื่องนักเรียนปิดไปแล้ว");
    }
    std::string token = lan_protocol::random_hex(16);
    double now = steady_seconds();
    agent_.with_state([&](AgentState& s) {
      s.remote_token = token;
      s.remote_until = now + kSessionSeconds;
      s.teacher_label = label != nullptr ? *label : std::string();
      s.pointer_x = s.pointer_y = 0.5;
    });
    Object reply = ok_reply("นักเรียนอนุญาตให้ควบคุมแล้ว");
    reply.append_unique("session_token", Value(token));
    reply.append_unique("expires_in", Value(static_cast<int>(kSessionSeconds)));
    send_json(res, 200, reply);
  }

  // Whether `event` is one of the five input events with its members.
  static bool valid_event(const Object& event) {
    const std::string* action = string_member(event, "action");
    if (action == nullptr) return false;
    auto unit = [&](const char* k) {
      const Value* v = event.find(k);
      if (v == nullptr) return false;
      double d = v->is_real() ? v->as_real() : v->is_integer() ? v->as_integer().to_double() : -1;
      return d >= 0.0 && d <= 1.0;
    };
    auto one_of = [&](const char* k, std::initializer_list<const char*> names) {
      const std::string* v = string_member(event, k);
      if (v == nullptr) return false;
      for (const char* n : names)
        if (*v == n) return true;
      return false;
    };
    if (*action == "move") return unit("x") && unit("y");
    if (*action == "mouse") return one_of("button", {"left", "middle", "right"}) && one_of("state", {"down", "up"});
    if (*action == "wheel") {
      const Value* v = event.find("delta");
      return v != nullptr && v->is_integer();
    }
    if (*action == "text") {
      const std::string* t = string_member(event, "text");
      return t != nullptr && lan_protocol::code_point_count(*t) == 1;
    }
    if (*action == "key") {
      const std::string* k = string_member(event, "key");
      return k != nullptr && !k->empty() && one_of("state", {"down", "up"});
    }
    return false;
  }

  void remote_event(const Object& body, httplib::Response& res) {
    const std::string* token = string_member(body, "session_token");
    const Value* monitor_value = body.find("monitor");
    const Value* event_value = body.find("event");
    bool allowed = agent_.with_state(
        [&](AgentState& s) { return token != nullptr && !s.remote_token.empty() && *token == s.remote_token; });
    if (!allowed) return refuse(res, 403, "ไม่มีสิทธิ์ควบคุมเครื่องนี้");
    if (monitor_value == nullptr || !monitor_value->is_integer() || event_value == nullptr ||
        !event_value->is_object() || !valid_event(event_value->as_object())) {
      return refuse(res, 400, "เหตุการณ์ควบคุมไม่ถูกต้อง");
    }
    auto monitor = monitor_value->as_integer().to_int64();
    if (!monitor || *monitor < 0 || *monitor >= agent_.monitor_count) return refuse(res, 400, "ไม่มีจอภาพนี้");
    const Object& event = event_value->as_object();
    agent_.with_state([&](AgentState& s) {
      InputEvent e{steady_seconds(), static_cast<int>(*monitor), event};
      if (s.events.size() >= kKeptEvents) s.events.erase(s.events.begin());
      s.events.push_back(e);
      ++s.event_count;
      const std::string& action = event.find("action")->as_string();
      if (action == "move") {
        auto num = [](const Value* v) { return v->is_real() ? v->as_real() : v->as_integer().to_double(); };
        s.pointer_x = num(event.find("x"));
        s.pointer_y = num(event.find("y"));
      } else if (action == "text") {
        s.typed_text += event.find("text")->as_string();
        while (lan_protocol::code_point_count(s.typed_text) > kTypedChars) {
          std::size_t pos = 0;
          lan_protocol::utf8::decode(s.typed_text, pos);
          s.typed_text.erase(0, pos);
        }
      } else if (action == "key" && *string_member(event, "key") == "BackSpace" &&
                 *string_member(event, "state") == "down" && !s.typed_text.empty()) {
        std::size_t pos = 0, last = 0;
        while (pos < s.typed_text.size()) {
          last = pos;
          lan_protocol::utf8::decode(s.typed_text, pos);
        }
        s.typed_text.erase(last);
      }
    });
    send_json(res, 200, ok_reply());
  }

  void remote_stop(const Object& body, httplib::Response& res) {
    const std::string* token = string_member(body, "session_token");
    int outcome = agent_.with_state([&](AgentState& s) {
      if (s.remote_token.empty()) return 0;
      if (token == nullptr || *token != s.remote_token) return -1;
      s.remote_token.clear();
      return 1;
    });
    if (outcome < 0) return refuse(res, 403, "รหัสการควบคุมไม่ตรงกัน");
    send_json(res, 200, ok_reply(outcome > 0 ? "หยุดการควบคุมแล้ว" : "ไม่มีการควบคุมอยู่"));
  }

  // 0 to 60 ms, from a generator per thread (the server's threads serve
  // events side by side).
  static double event_delay() {
    thread_local std::uint32_t state = 0x9e3779b9u ^ static_cast<std::uint32_t>(
                                                         std::hash<std::thread::id>{}(std::this_thread::get_id()));
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 0.06;
  }

  Agent& agent_;
  HttpContext& ctx_;
};

}  // namespace

HttpEndpoint::HttpEndpoint(Agent& agent, HttpContext& context) : agent_(agent), context_(context) {}

HttpEndpoint::~HttpEndpoint() { join(); }

void HttpEndpoint::start() {
  join();
  auto server = std::make_unique<httplib::Server>();
  WorkerPool& pool = context_.pool;
  server->new_task_queue = [&pool] { return new SharedTaskQueue(pool); };
  server->set_payload_max_length(kMaxBody);
  server->set_keep_alive_max_count(1);
  server->set_read_timeout(5, 0);
  server->set_write_timeout(5, 0);
  // httplib's default adds SO_REUSEPORT, which lets a second simulator bind
  // the same address and port and take half of this agent's requests; with
  // SO_REUSEADDR alone it is refused and says so.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  Handler handler(agent_, context_);
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Delete(".*", handler);
  server->Patch(".*", handler);
  if (!server->bind_to_port(agent_.address, agent_.control_port)) {
    throw std::runtime_error("cannot listen on " + agent_.address + ":" + std::to_string(agent_.control_port));
  }
  server_ = std::move(server);
  stopped_ = false;
  httplib::Server* s = server_.get();
  thread_ = std::thread([s] { s->listen_after_bind(); });
  // stop() only takes effect once the server runs; wait for that so a stop
  // right after a start can't be lost.
  double give_up = steady_seconds() + 2.0;
  while (!s->is_running() && steady_seconds() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpEndpoint::stop() {
  if (server_ && !stopped_) {
    server_->stop();
    stopped_ = true;
  }
}

void HttpEndpoint::join() {
  stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

}  // namespace agent_sim
