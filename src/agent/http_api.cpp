#include "agent/http_api.h"

#include <chrono>
#include <stdexcept>

#include "agent/connection_watch.h"
#include "agent/request_check.h"
#include "lan_protocol/clock.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/text.h"

namespace agent {

using lan_protocol::Object;
using lan_protocol::Value;

namespace {

void send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  res.set_content(lan_protocol::write_compact(Value(reply.body)), "application/json; charset=utf-8");
}

int int_param(const httplib::Request& req, const char* name, int fallback, int low, int high) {
  if (!req.has_param(name)) return fallback;
  auto v = lan_protocol::parse_integer_text(req.get_param_value(name));
  if (!v) return fallback;
  return static_cast<int>(v->clamp(low, high));
}

class Handler {
 public:
  Handler(Agent& agent, HttpContext& ctx, int number) : agent_(agent), ctx_(ctx), number_(number) {}

  void operator()(const httplib::Request& req, httplib::Response& res) {
    // A held request is logged when it ends; when it arrived is kept too.
    const double received = lan_protocol::system_wall_seconds();
    lan_protocol::HeaderList headers;
    for (const auto& [name, value] : req.headers) headers.emplace_back(name, value);
    std::optional<Reply> refused = check_request(req.method, req.target, req.body, headers,
                                                 agent_.identity().access_key_hash, agent_.replay_guard());
    try {
      if (refused) {
        send(res, *refused);
      } else {
        serve(req, res);
      }
    } catch (const std::exception& e) {
      send(res, refusal(500, std::string("agent error: ") + e.what()));
    }
    log(req, headers, !refused, res.status, received);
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
    entry.append_unique("agent", Value(agent_.identity().address));
    if (number_ > 0) entry.append_unique("number", Value(number_));
    entry.append_unique("method", peer_text(req.method));
    entry.append_unique("target", peer_text(req.target));
    entry.append_unique("verified", Value(verified));
    entry.append_unique("status", Value(status));
    entry.append_unique("headers", Value(std::move(h)));
    entry.append_unique("body", peer_text(req.body));
    ctx_.log.write(std::move(entry));
  }

  bool step_in(ServeHooks::Moment moment, httplib::Response& res) {
    return ctx_.hooks != nullptr && ctx_.hooks->step_in(agent_, moment, res);
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    if (step_in(ServeHooks::Moment::any_request, res)) return;
    const std::string& path = req.path;
    const bool get = req.method == "GET", post = req.method == "POST";
    if (get && path == "/api/status") return send(res, agent_.status());
    if (get && path == "/api/screen") return screen(req, res);
    if (!post || (path != "/api/command" && path != "/api/remote/request" && path != "/api/remote/event" &&
                  path != "/api/remote/stop")) {
      return send(res, refusal(404, "ไม่พบบริการนี้บนเครื่องนักเรียน"));
    }
    std::optional<Object> body = lan_protocol::read_json_object(req.body);
    if (!body) return send(res, refusal(400, "ข้อมูลคำขอไม่ถูกต้อง"));
    if (path == "/api/command") {
      if (step_in(ServeHooks::Moment::command, res)) return;
      return send(res, agent_.command(*body));
    }
    if (path == "/api/remote/request") {
      ConnectionWatch watch(req.remote_addr, req.remote_port, agent_.identity().control_port);
      return send(res, agent_.remote_request(*body, [&] { return ctx_.stopping || watch.closed(); }));
    }
    if (path == "/api/remote/event") {
      if (step_in(ServeHooks::Moment::remote_event, res)) return;
      return send(res, agent_.remote_event(*body));
    }
    send(res, agent_.remote_stop(*body));
  }

  void screen(const httplib::Request& req, httplib::Response& res) {
    const int width = int_param(req, "width", 640, 160, 3840);
    const int quality = int_param(req, "quality", 55, 1, 100);
    const int monitor = int_param(req, "monitor", 0, -1, 1000);
    Agent::Screen shot = agent_.screen(width, quality, monitor);
    if (shot.refusal) return send(res, *shot.refusal);
    res.status = 200;
    if (ctx_.hooks != nullptr && ctx_.hooks->send_screen(agent_, shot.jpeg, res)) return;
    res.set_content(std::move(shot.jpeg), "image/jpeg");
  }

  Agent& agent_;
  HttpContext& ctx_;
  int number_;
};

}  // namespace

HttpEndpoint::HttpEndpoint(Agent& agent, HttpContext& context, int log_number)
    : agent_(agent), context_(context), number_(log_number) {}

HttpEndpoint::~HttpEndpoint() { join(); }

void HttpEndpoint::start() {
  join();
  auto server = std::make_unique<httplib::Server>();
  WorkerPool& pool = context_.pool;
  server->new_task_queue = [&pool] { return new SharedTaskQueue(pool); };
  server->set_payload_max_length(MOST_BODY_BYTES);
  server->set_keep_alive_max_count(1);
  server->set_read_timeout(5, 0);
  server->set_write_timeout(5, 0);
#ifdef _WIN32
  // On Windows httplib waits for a connection 10 ms at a time: a hundred
  // wake-ups a second of an idle agent (under Wine each one a wineserver
  // call too). A stop is then seen within a quarter of a second at worst.
  server->set_idle_interval(0, 250000);
#endif
  // A refusal cpp-httplib gives before any handler runs (a body over the
  // limit: 413) carries the JSON "message" the console shows, as ours do.
  server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 413) {
      send(res, body_too_large());
    } else if (res.body.empty()) {
      const int status = res.status;
      send(res, refusal(status, "คำขอไม่ถูกต้อง"));
    }
  });
  // httplib's default adds SO_REUSEPORT, which lets a second process bind
  // the same address and port and take half of this agent's requests; with
  // SO_REUSEADDR alone it is refused and says so.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
#ifdef _WIN32
    // On Windows SO_REUSEADDR is what lets a second socket take the port
    // over; SO_EXCLUSIVEADDRUSE refuses it instead.
    ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  });
  Handler handler(agent_, context_, number_);
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Delete(".*", handler);
  server->Patch(".*", handler);
  const AgentIdentity& id = agent_.identity();
  if (!server->bind_to_port(id.address, id.control_port)) {
    throw std::runtime_error("cannot listen on " + id.address + ":" + std::to_string(id.control_port));
  }
  server_ = std::move(server);
  stopped_ = false;
  listening_ended_ = false;
  httplib::Server* s = server_.get();
  const std::string address = id.address;
  const int port = id.control_port;
  thread_ = std::thread([this, s, address, port] {
    // cpp-httplib ends its loop, closing the listening socket, on any failed
    // accept but EINTR, EAGAIN and EMFILE, which it reads from errno. Winsock
    // sets no errno, so one client that resets before its connection is
    // accepted (WSAECONNRESET) would leave the computer deaf until the agent
    // restarts: listen again instead, unless this endpoint is being stopped.
    while (true) {
      s->listen_after_bind();
      if (stopped_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (stopped_) break;
      if (s->bind_to_port(address, port)) ++relistens_;
    }
    listening_ended_ = true;
  });
  // stop() only takes effect once the server runs; wait for that so a stop
  // right after a start can't be lost.
  const double give_up = steady_seconds() + 2.0;
  while (!s->is_running() && steady_seconds() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpEndpoint::stop() {
  if (server_ && !stopped_) {
    // Before the server's own stop: the listening thread must not take the
    // loop's end for a failure and listen again.
    stopped_ = true;
    server_->stop();
  }
}

void HttpEndpoint::join() {
  stop();
  // A loop listening again may have begun after the stop above, which took
  // effect only on a running server: stop it again until the thread is out.
  while (thread_.joinable() && !listening_ended_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (server_) server_->stop();
  }
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

}  // namespace agent
