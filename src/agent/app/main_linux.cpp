// deskmora-agent: the student computer's agent for X11 desktops. As the
// system service it holds the access key hash and answers the network, and
// reaches the student's desktop through the session helper that runs in
// their X session (--session-helper); --foreground is both in one process
// on the current $DISPLAY, for a try-out.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "agent/app/agent_command_line.h"
#include "agent/app/agent_service.h"
#include "agent/frames/no_session_picture.h"
#include "agent/session_channel.h"
#include "agent/session_desktop.h"
#include "agent/session_helper.h"
#include "agent/session_link.h"
#include "agent/session_listener.h"
#include "agent/shell_command.h"
#include "agent/x11/x11_desktop.h"

namespace {

using agent::EXIT_DONE;
using agent::EXIT_USAGE;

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

int run_foreground(const agent::AgentCommandLine& c) {
  std::optional<agent::AgentConfig> config = agent::read_config(c);
  if (!config) return EXIT_USAGE;
  const sigset_t signals = block_stop_signals();
  try {
    agent::x11::X11Settings settings;
    settings.restart_command = config->restart_command;
    settings.shutdown_command = config->shutdown_command;
    settings.wayland = agent::x11::wayland_session();
    agent::x11::X11Desktop desktop(settings);
    return agent::serve_network(c, *config, desktop, "linux-x11", [&] { return stop_signal_came(signals); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deskmora-agent: %s\n", e.what());
    return 1;
  }
}

// The system service: the network side, the desktop reached through the
// session helper of whoever is logged in.
int run_service(const agent::AgentCommandLine& c) {
  std::optional<agent::AgentConfig> config = agent::read_config(c);
  if (!config) return EXIT_USAGE;
  const sigset_t signals = block_stop_signals();
  try {
    const std::string restart = config->restart_command, shutdown = config->shutdown_command;
    agent::SessionDesktop desktop(agent::no_session_picture, [restart, shutdown](agent::PowerCommand command) {
      agent::run_shell_command(command == agent::PowerCommand::restart ? restart : shutdown,
                               agent::POWER_WARNING_SECONDS);
    });
    agent::SessionListener helpers(c.session_socket.empty() ? agent::SYSTEM_SESSION_SOCKET : c.session_socket,
                                   static_cast<uid_t>(config->least_session_uid), desktop);
    helpers.start();
    return agent::serve_network(c, *config, desktop, "linux-x11", [&] { return stop_signal_came(signals); });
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
      std::unique_ptr<agent::SessionChannel> link = agent::connect_session_socket(path, error);
      if (!link) {
        if (error != last_error) std::fprintf(stderr, "deskmora-agent: %s; trying again\n", error.c_str());
        last_error = error;
        for (int i = 0; i < 10; ++i) {
          if (stop_signal_came(signals)) return EXIT_DONE;
        }
        continue;
      }
      last_error.clear();
      std::atomic<bool> served{false};
      std::thread serving([&link, &desktop, &served] {
        agent::serve_session(*link, desktop);
        served = true;
      });
      bool stop = false;
      while (!served && !(stop = stop_signal_came(signals))) {
      }
      if (stop) link->shut_down();
      serving.join();
      link.reset();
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
  if (c->write_config) return agent::write_config(*c);
  if (c->install_service || c->uninstall_service) {
    std::cerr << "deskmora-agent: on Linux the package's systemd unit is the service\n";
    return EXIT_USAGE;
  }
  if (c->foreground) return run_foreground(*c);
  if (c->session_helper) return run_session_helper(*c);
  return run_service(*c);
}
