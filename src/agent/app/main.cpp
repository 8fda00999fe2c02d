// deskmora-agent: the student computer's agent for X11 desktops. As the
// system service it holds the access key hash and answers the network, and
// reaches the student's desktop through the session helper that runs in
// their X session (--session-helper); --foreground is both in one process
// on the current $DISPLAY, for a try-out.
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "agent/agent.h"
#include "agent/agent_config.h"
#include "agent/app/agent_command_line.h"
#include "agent/discovery_responder.h"
#include "agent/http_api.h"
#include "agent/request_log.h"
#include "agent/session_desktop.h"
#include "agent/session_helper.h"
#include "agent/session_link.h"
#include "agent/session_listener.h"
#include "agent/shell_command.h"
#include "agent/worker_pool.h"
#include "agent/x11/no_session_picture.h"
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

sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// True once SIGINT or SIGTERM came; waits up to 200 ms.
bool stop_signal_came(const sigset_t& signals) {
  timespec wait{0, 200 * 1000 * 1000};
  const int sig = sigtimedwait(&signals, nullptr, &wait);
  return sig == SIGINT || sig == SIGTERM;
}

std::optional<agent::AgentConfig> read_config(const agent::AgentCommandLine& c) {
  const std::string path = c.config_path.empty() ? agent::SYSTEM_CONFIG_PATH : c.config_path;
  std::string error;
  std::optional<agent::AgentConfig> config = agent::load_agent_config(path, error);
  if (!config) std::cerr << "deskmora-agent: " << error << '\n';
  return config;
}

// Answers discovery and serves HTTP for `desktop` until SIGINT or SIGTERM.
int serve_network(const agent::AgentCommandLine& c, const agent::AgentConfig& config, agent::Desktop& desktop,
                  const sigset_t& signals) {
  std::atomic<bool> stopping{false};
  agent::AgentIdentity identity;
  identity.access_key_hash = config.access_key_hash;
  identity.device_id = config.device_id.empty() ? "DESKMORA-" + host_name() : config.device_id;
  identity.computer_name = config.computer_name.empty() ? host_name() : config.computer_name;
  identity.school_name = config.school_name;
  identity.room_name = config.room_name;
  identity.address = config.listen_address;
  identity.control_port = config.control_port;
  identity.platform = "linux-x11";
  agent::Agent agent(identity, desktop);

  agent::RequestLog log(c.log_path);
  agent::WorkerPool pool(HTTP_THREADS);
  agent::HttpContext context{log, pool, stopping, nullptr};
  agent::HttpEndpoint endpoint(agent, context);
  endpoint.start();
  agent::DiscoveryResponder discovery(agent::DiscoveryOptions{config.discovery_port, config.access_key_hash, false},
                                      {&agent}, log);
  discovery.start();
  if (!c.ready_path.empty()) write_ready_file(c.ready_path, agent, discovery.port());
  std::fprintf(stderr, "deskmora-agent: %s answers discovery on UDP %d and serves HTTP on %s:%d\n",
               identity.computer_name.c_str(), discovery.port(), identity.address.c_str(), identity.control_port);
  while (!stopping && !stop_signal_came(signals)) {
    // A session that ran its 15 minutes ends now, not at the next request.
    agent.settle();
  }
  stopping = true;
  discovery.stop();
  endpoint.join();
  return EXIT_DONE;
}

int run_foreground(const agent::AgentCommandLine& c) {
  std::optional<agent::AgentConfig> config = read_config(c);
  if (!config) return EXIT_USAGE;
  const sigset_t signals = block_stop_signals();
  try {
    agent::x11::X11Settings settings;
    settings.restart_command = config->restart_command;
    settings.shutdown_command = config->shutdown_command;
    settings.wayland = agent::x11::wayland_session();
    agent::x11::X11Desktop desktop(settings);
    return serve_network(c, *config, desktop, signals);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deskmora-agent: %s\n", e.what());
    return 1;
  }
}

// The system service: the network side, the desktop reached through the
// session helper of whoever is logged in.
int run_service(const agent::AgentCommandLine& c) {
  std::optional<agent::AgentConfig> config = read_config(c);
  if (!config) return EXIT_USAGE;
  const sigset_t signals = block_stop_signals();
  try {
    const std::string restart = config->restart_command, shutdown = config->shutdown_command;
    agent::SessionDesktop desktop(agent::x11::no_session_picture, [restart, shutdown](agent::PowerCommand command) {
      agent::run_shell_command(command == agent::PowerCommand::restart ? restart : shutdown,
                               agent::POWER_WARNING_SECONDS);
    });
    agent::SessionListener helpers(c.session_socket.empty() ? agent::SYSTEM_SESSION_SOCKET : c.session_socket,
                                   static_cast<uid_t>(config->least_session_uid), desktop);
    helpers.start();
    return serve_network(c, *config, desktop, signals);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deskmora-agent: %s\n", e.what());
    return 1;
  }
}

// The session helper: the student's desktop for the service, connecting
// again whenever the service (re)starts, until the session ends.
int run_session_helper(const agent::AgentCommandLine& c) {
  const sigset_t signals = block_stop_signals();
  const std::string path = c.session_socket.empty() ? agent::SYSTEM_SESSION_SOCKET : c.session_socket;
  try {
    agent::x11::X11Settings settings;
    // The service carries power commands out; the helper only warns.
    settings.restart_command.clear();
    settings.shutdown_command.clear();
    settings.wayland = agent::x11::wayland_session();
    agent::x11::X11Desktop desktop(settings);
    std::string last_error;
    while (true) {
      std::string error;
      const int fd = agent::connect_session_socket(path, error);
      if (fd < 0) {
        if (error != last_error) std::fprintf(stderr, "deskmora-agent: %s; trying again\n", error.c_str());
        last_error = error;
        for (int i = 0; i < 10; ++i) {
          if (stop_signal_came(signals)) return EXIT_DONE;
        }
        continue;
      }
      last_error.clear();
      std::atomic<bool> served{false};
      std::thread serving([fd, &desktop, &served] {
        agent::serve_session(fd, desktop);
        served = true;
      });
      bool stop = false;
      while (!served && !(stop = stop_signal_came(signals))) {
      }
      if (stop) ::shutdown(fd, SHUT_RDWR);
      serving.join();
      if (stop) return EXIT_DONE;
      // The service went (or refused this user): a short pause, then again.
      for (int i = 0; i < 10; ++i) {
        if (stop_signal_came(signals)) return EXIT_DONE;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deskmora-agent: %s\n", e.what());
    return 1;
  }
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
  if (c->session_helper) return run_session_helper(*c);
  return run_service(*c);
}
