// One agent's HTTP API on its own address and the control port: every
// request is checked with verify_http_auth and the agent's ReplayGuard, then
// served (status, screen, commands, remote control) or refused with 401.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "tools/agent_sim/classroom.h"
#include "tools/agent_sim/request_log.h"
#include "tools/agent_sim/worker_pool.h"

namespace agent_sim {

struct HttpContext {
  const SimOptions& options;
  RequestLog& log;
  WorkerPool& pool;
  const std::atomic<bool>& stopping;  // set when the classroom shuts down
};

class HttpEndpoint {
 public:
  HttpEndpoint(Agent& agent, HttpContext& context);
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

 private:
  Agent& agent_;
  HttpContext& context_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  bool stopped_ = true;
};

}  // namespace agent_sim
