// deskmora-agent: the student computer's agent for X11 desktops. For now it
// runs as one process on the current $DISPLAY (--foreground); the system
// service and the session helper come next.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>

#include "agent/agent.h"
#include "agent/agent_config.h"
#include "agent/app/agent_command_line.h"
#include "agent/discovery_responder.h"
#include "agent/http_api.h"
#include "agent/request_log.h"
#include "agent/worker_pool.h"
#include "agent/x11/x11_desktop.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_writer.h"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_WRITE_FAILED = 1;  // as the console's installer mode
constexpr int EXIT_USAGE = 2;
constexpr std::size_t HTTP_THREADS = 8;

std::string host_name() {
  char name[256] = {};
  return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string("student-pc");
}

int write_config(const agent::AgentCommandLine& c) {
  std::optional<std::string> hash = agent::normal_access_key_hash(*c.access_key_hash);
  if (!hash) {
    std::cerr << "deskmora-agent: the access key hash must be 64 hexadecimal digits; nothing was written\n";
    return EXIT_USAGE;
  }
  const std::string path = c.config_path.empty() ? agent::SYSTEM_CONFIG_PATH : c.config_path;
  std::string ignored;
  // Rewriting keeps what was there (the device id above all).
  agent::AgentConfig config = agent::load_agent_config(path, ignored).value_or(agent::AgentConfig{});
  config.access_key_hash = *hash;
  if (config.device_id.empty()) config.device_id = "DESKMORA-" + lan_protocol::random_hex(8);
  if (c.school) config.school_name = *c.school;
  if (c.room) config.room_name = *c.room;
  if (c.computer_name) config.computer_name = *c.computer_name;
  if (c.control_port) config.control_port = *c.control_port;
  try {
    agent::save_agent_config(path, config);
  } catch (const std::exception& e) {
    std::cerr << "deskmora-agent: writing the configuration failed: " << e.what() << '\n';
    return EXIT_WRITE_FAILED;
  }
  return EXIT_DONE;
}

void write_ready_file(const std::string& path, agent::Agent& agent, int discovery_port) {
  lan_protocol::Object ready;
  ready.append_unique("pid", lan_protocol::Value(static_cast<std::int64_t>(::getpid())));
  ready.append_unique("discovery_port", lan_protocol::Value(discovery_port));
  ready.append_unique("device", lan_protocol::Value(agent.description()));
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << lan_protocol::write_compact(lan_protocol::Value(std::move(ready))) << '\n';
  }
  std::rename(temporary.c_str(), path.c_str());
}

int run_foreground(const agent::AgentCommandLine& c) {
  const std::string path = c.config_path.empty() ? agent::SYSTEM_CONFIG_PATH : c.config_path;
  std::string error;
  std::optional<agent::AgentConfig> config = agent::load_agent_config(path, error);
  if (!config) {
    std::cerr << "deskmora-agent: " << error << '\n';
    return EXIT_USAGE;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::atomic<bool> stopping{false};
  try {
    agent::x11::X11Settings settings;
    settings.restart_command = config->restart_command;
    settings.shutdown_command = config->shutdown_command;
    settings.wayland = agent::x11::wayland_session();
    agent::x11::X11Desktop desktop(settings);
    agent::AgentIdentity identity;
    identity.access_key_hash = config->access_key_hash;
    identity.device_id = config->device_id.empty() ? "DESKMORA-" + host_name() : config->device_id;
    identity.computer_name = config->computer_name.empty() ? host_name() : config->computer_name;
    identity.school_name = config->school_name;
    identity.room_name = config->room_name;
    identity.address = config->listen_address;
    identity.control_port = config->control_port;
    identity.platform = "linux-x11";
    agent::Agent agent(identity, desktop);

    agent::RequestLog log(c.log_path);
    agent::WorkerPool pool(HTTP_THREADS);
    agent::HttpContext context{log, pool, stopping, nullptr};
    agent::HttpEndpoint endpoint(agent, context);
    endpoint.start();
    agent::DiscoveryResponder discovery(agent::DiscoveryOptions{config->discovery_port, config->access_key_hash, false},
                                        {&agent}, log);
    discovery.start();
    if (!c.ready_path.empty()) write_ready_file(c.ready_path, agent, discovery.port());
    std::fprintf(stderr, "deskmora-agent: %s answers discovery on UDP %d and serves HTTP on %s:%d\n",
                 identity.computer_name.c_str(), discovery.port(), identity.address.c_str(), identity.control_port);
    while (!stopping) {
      timespec wait{0, 200 * 1000 * 1000};
      const int sig = sigtimedwait(&signals, nullptr, &wait);
      if (sig == SIGINT || sig == SIGTERM) break;
      // A session that ran its 15 minutes ends now, not at the next request.
      agent.settle();
    }
    stopping = true;
    discovery.stop();
    endpoint.join();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deskmora-agent: %s\n", e.what());
    return 1;
  }
  return EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::optional<agent::AgentCommandLine> c =
      agent::parse_agent_command_line(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!c) {
    std::cerr << "deskmora-agent: " << error << '\n' << agent::agent_usage_text();
    return EXIT_USAGE;
  }
  if (c->help) {
    std::cout << agent::agent_usage_text();
    return EXIT_DONE;
  }
  if (c->write_config) return write_config(*c);
  if (c->foreground) return run_foreground(*c);
  std::cerr << "deskmora-agent: the system service is not built yet; run it in a session with --foreground\n"
            << agent::agent_usage_text();
  return EXIT_USAGE;
}
