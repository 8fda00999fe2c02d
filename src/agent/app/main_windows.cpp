// deskmora-agent.exe: the student computer's agent for Windows desktops.
// Started by the service manager it is the service (--install-service
// registers it, --uninstall-service removes it), which holds the access key
// hash and answers the network; --foreground runs the network side and the
// desktop side in one process in the current session, for a try-out.
#include "console/platform/windows_headers.h"
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "agent/app/agent_command_line.h"
#include "agent/app/agent_service.h"
#include "agent/app/service_control_windows.h"
#include "agent/app/service_host_windows.h"
#include "agent/wide_text.h"
#include "agent/windows/gdi_frame_source.h"
#include "agent/windows/windows_desktop.h"
#include "console/platform/private_fonts.h"

namespace {

using agent::EXIT_DONE;
using agent::EXIT_USAGE;

std::atomic<bool> stop_requested{false};

BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
      event == CTRL_SHUTDOWN_EVENT) {
    stop_requested = true;
    return TRUE;
  }
  return FALSE;
}

// The arguments as UTF-8 whatever the ANSI code page: a Thai school name
// given on the command line stays Thai.
std::vector<std::string> utf8_arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(agent::utf8_text(wide[i]));
  LocalFree(wide);
  return args;
}

std::filesystem::path program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

int run_foreground(const agent::AgentCommandLine& c) {
  std::optional<agent::AgentConfig> config = agent::read_config(c);
  if (!config) return EXIT_USAGE;
  SetConsoleCtrlHandler(on_console_event, TRUE);
  // Monitor sizes and pointer positions in the screen's own pixels, not in
  // the scaled ones Windows gives a program that says nothing.
  SetProcessDPIAware();
  const deskmora::PrivateFonts fonts = deskmora::add_private_fonts(program_folder() / "fonts");
  for (const std::string& problem : fonts.problems) std::fprintf(stderr, "deskmora-agent: %s\n", problem.c_str());
  try {
    agent::windows::WindowsSettings settings;
    settings.restart_command = config->restart_command;
    settings.shutdown_command = config->shutdown_command;
    agent::windows::WindowsDesktop desktop(settings, std::make_unique<agent::windows::GdiFrameSource>());
    return agent::serve_network(c, *config, desktop, "windows", [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return stop_requested.load();
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deskmora-agent: %s\n", e.what());
    return 1;
  }
}

// The service: the network side until the manager stops it.
int run_service(const agent::AgentCommandLine& c, const agent::ServiceSignals& signals) {
  std::optional<agent::AgentConfig> config = agent::read_config(c);
  if (!config) return EXIT_USAGE;
  try {
    agent::windows::WindowsSettings settings;
    settings.restart_command = config->restart_command;
    settings.shutdown_command = config->shutdown_command;
    agent::windows::WindowsDesktop desktop(settings, std::make_unique<agent::windows::GdiFrameSource>());
    return agent::serve_network(c, *config, desktop, "windows",
                                [&] { return WaitForSingleObject(signals.stop, 200) == WAIT_OBJECT_0; });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deskmora-agent: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main() {
  std::string error;
  std::optional<agent::AgentCommandLine> c = agent::parse_agent_command_line(utf8_arguments(), error);
  if (!c) {
    std::cerr << "deskmora-agent: " << error << '\n' << agent::agent_usage_text();
    return EXIT_USAGE;
  }
  if (c->help) {
    std::cout << agent::agent_usage_text();
    return EXIT_DONE;
  }
  if (c->write_config) return agent::write_config(*c);
  if (c->foreground) return run_foreground(*c);
  if (c->install_service) return agent::install_service(*c);
  if (c->uninstall_service) return agent::uninstall_service();
  if (agent::run_as_service([&](const agent::ServiceSignals& signals) { return run_service(*c, signals); })) {
    return EXIT_DONE;
  }
  std::cerr << "deskmora-agent: this is the service, started by the service manager (--install-service "
               "registers it); --foreground runs the agent here\n";
  return EXIT_USAGE;
}
