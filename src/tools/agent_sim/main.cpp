// deskmora-agent-sim: a simulated classroom of student agents on loopback
// addresses, for the demo and the end-to-end tests. Not part of the console.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "lan_protocol/json_writer.h"
#include "agent/discovery_responder.h"
#include "agent/http_api.h"
#include "agent/request_log.h"
#include "agent/worker_pool.h"
#include "tools/agent_sim/classroom.h"
#include "tools/agent_sim/classroom_discovery.h"
#include "tools/agent_sim/control_interface.h"
#include "tools/agent_sim/load_agents.h"
#include "tools/agent_sim/misbehaviour.h"
#include "tools/agent_sim/options.h"

using namespace agent_sim;
using agent::RequestLog;
using lan_protocol::Array;
using lan_protocol::Object;
using lan_protocol::Value;

namespace {

void write_ready_file(const SimOptions& o, const Classroom& agents, int discovery_port) {
  Array list;
  for (const auto& a : agents) {
    Object d = a->agent.description();
    d.set("number", Value(a->number));
    d.set("address", Value(a->address()));
    d.set("misbehaviour", Value(misbehaviour_name(a->desktop.with_state([](SimState& s) { return s.misbehaviour; }))));
    list.emplace_back(std::move(d));
  }
  Object ready;
  ready.append_unique("pid", Value(static_cast<std::int64_t>(::getpid())));
  ready.append_unique("discovery_port", Value(discovery_port));
  ready.append_unique("control_port", Value(o.control_port));
  ready.append_unique("count", Value(o.count));
  ready.append_unique("hostile", Value(o.hostile));
  ready.append_unique("agents", Value(std::move(list)));
  // Written whole, then renamed, so a reader never sees half a file.
  std::string tmp = o.ready_path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << lan_protocol::write_compact(Value(std::move(ready))) << '\n';
  }
  std::rename(tmp.c_str(), o.ready_path.c_str());
}

Object event(const char* kind, const SimulatedComputer* agent = nullptr) {
  Object e;
  e.append_unique("kind", Value(kind));
  if (agent != nullptr) {
    e.append_unique("agent", Value(agent->address()));
    e.append_unique("number", Value(agent->number));
  }
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  std::string message;
  int exit_code = 2;
  auto parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc), message, exit_code);
  if (!parsed) {
    (exit_code == 0 ? std::cout : std::cerr) << message << (message.back() == '\n' ? "" : "\n");
    return exit_code;
  }
  const SimOptions options = *parsed;

  // Every thread inherits this mask; only the main loop takes the signals.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::atomic<bool> stopping{false};
  try {
    RequestLog log(options.log_path);
    Classroom agents = build_classroom(options, stopping);
    if (options.hostile) {
      // Agent 1, 8, 15, ... behave; the others each misbehave one way.
      static constexpr Misbehaviour kinds[] = {Misbehaviour::none,         Misbehaviour::stall,
                                               Misbehaviour::slow_body,    Misbehaviour::oversize_screen,
                                               Misbehaviour::png_screen,   Misbehaviour::error_message,
                                               Misbehaviour::error_plain};
      for (auto& a : agents) {
        a->desktop.with_state([&](SimState& s) { s.misbehaviour = kinds[(a->number - 1) % std::size(kinds)]; });
      }
    }

    agent::WorkerPool pool(static_cast<std::size_t>(options.http_threads));
    MisbehaviourHooks misbehaviour(options, stopping);
    agent::HttpContext context{log, pool, stopping, &misbehaviour};
    std::vector<std::unique_ptr<agent::HttpEndpoint>> endpoints;
    for (auto& a : agents) {
      endpoints.push_back(std::make_unique<agent::HttpEndpoint>(a->agent, context, a->number));
      endpoints.back()->start();
    }
    // Load and fault agents: answered in discovery after the classroom.
    Classroom extra = build_flood(options, stopping);
    Classroom trickle = build_trickle(options, stopping);
    TrickleServer trickle_server(trickle, options.trickle_interval);
    for (auto& agent : trickle) extra.push_back(std::move(agent));
    trickle_server.start();
    ClassroomDiscovery classroom_discovery(agents, extra, options.hostile ? options.count : 0);
    agent::DiscoveryOptions discovery_options{options.discovery_port, options.access_key_hash, true};
    agent::DiscoveryResponder discovery(discovery_options, classroom_discovery.agents(), log, &classroom_discovery);
    discovery.start();
    std::unique_ptr<ControlInterface> control;
    if (!options.control_path.empty()) {
      control = std::make_unique<ControlInterface>(options.control_path, agents, log, [&] { stopping = true; });
      control->start();
    }

    Object started = event("started");
    started.append_unique("count", Value(options.count));
    started.append_unique("discovery_port", Value(discovery.port()));
    started.append_unique("control_port", Value(options.control_port));
    log.write(std::move(started));
    if (!options.ready_path.empty()) write_ready_file(options, agents, discovery.port());
    std::fprintf(stderr, "deskmora-agent-sim: %d agents from %s, discovery UDP %d, HTTP %d\n", options.count,
                 agents.front()->address().c_str(), discovery.port(), options.control_port);

    double started_at = steady_seconds();
    std::vector<bool> up(agents.size(), true);
    while (!stopping) {
      timespec wait{0, 100 * 1000 * 1000};
      int sig = sigtimedwait(&signals, nullptr, &wait);
      if (sig == SIGINT || sig == SIGTERM) break;
      double now = steady_seconds();
      if (options.run_seconds > 0 && now - started_at >= options.run_seconds) break;
      // A computer that went away refuses connections; one that came back listens again.
      for (std::size_t i = 0; i < agents.size(); ++i) {
        // A session that ran its time ends now, not at the next request.
        agents[i]->agent.settle();
        bool present = agents[i]->desktop.present();
        if (present == up[i]) continue;
        up[i] = present;
        if (present) {
          try {
            endpoints[i]->start();
          } catch (const std::exception& e) {
            Object err = event("error", agents[i].get());
            err.append_unique("message", Value(e.what()));
            log.write(std::move(err));
          }
        } else {
          endpoints[i]->stop();
        }
        log.write(event(present ? "back" : "away", agents[i].get()));
      }
    }
    stopping = true;
    if (control) control->stop();
    discovery.stop();
    trickle_server.stop();
    for (auto& e : endpoints) e->stop();
    for (auto& e : endpoints) e->join();
    log.write(event("stopped"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deskmora-agent-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
