// One agent's HTTP API on its address and control port: every request is
// checked (request_check.h) and then served by its Agent, or refused.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "agent/agent.h"
#include "agent/request_log.h"
#include "agent/worker_pool.h"

namespace agent {

// Where a test double may step in around a verified request (the simulator's
// misbehaving agents); the real agent has none.
class ServeHooks {
 public:
  enum class Moment {
    any_request,   // before the route is looked at
    command,       // a well-formed /api/command, before it is carried out
    remote_event,  // a well-formed /api/remote/event, before it is carried out
  };
  virtual ~ServeHooks() = default;
  // May answer `res` itself (true: nothing more is done) or hold the request.
  virtual bool step_in(Agent& agent, Moment moment, httplib::Response& res) = 0;
  // May send the screen's bytes its own way (true); else they go as image/jpeg.
  virtual bool send_screen(Agent& agent, std::string& jpeg, httplib::Response& res) = 0;
};

struct HttpContext {
  RequestLog& log;
  WorkerPool& pool;
  const std::atomic<bool>& stopping;  // set when the process shuts down
  ServeHooks* hooks = nullptr;
};

class HttpEndpoint {
 public:
  // `log_number` > 0 is written into the agent's request-log lines (the
  // simulator numbers its agents).
  HttpEndpoint(Agent& agent, HttpContext& context, int log_number = 0);
  ~HttpEndpoint();
  HttpEndpoint(const HttpEndpoint&) = delete;
  HttpEndpoint& operator=(const HttpEndpoint&) = delete;

  // Binds the agent's address and port and serves on a listening thread.
  // Throws std::runtime_error when the port can't be bound.
  void start();
  // Closes the listening socket (new connections are refused); returns at
  // once. Running exchanges finish on the pool.
  void stop();
  // stop() and wait until the listening thread and its exchanges are done.
  void join();
  bool running() const { return server_ != nullptr && !stopped_; }
  // How often the listening loop has been started again after it ended by
  // itself (see start()).
  int relistens() const { return relistens_; }

 private:
  Agent& agent_;
  HttpContext& context_;
  int number_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> stopped_{true};
  std::atomic<int> relistens_{0};
  std::atomic<bool> listening_ended_{false};  // the listening thread has left its loop
};

}  // namespace agent
