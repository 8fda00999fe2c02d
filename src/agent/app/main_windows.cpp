// deskmora-agent.exe: the student computer's agent for Windows desktops.
// Started by the service manager it is the service (--install-service
// registers it, --uninstall-service removes it): it holds the access key
// hash, answers the network and carries power commands out, and reaches the
// student's desktop through the session helper it starts in their session
// (--session-helper; windows/session_supervisor.h says why the service
// starts it). --foreground runs the network side and the desktop side in one
// process in the current session, for a try-out.
#include "console/platform/windows_headers.h"
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "agent/app/agent_command_line.h"
#include "agent/app/agent_main.h"
#include "agent/app/agent_service.h"
#include "agent/app/service_control_windows.h"
#include "agent/app/service_host_windows.h"
#include "agent/frames/no_session_picture.h"
#include "agent/session_desktop.h"
#include "agent/session_helper.h"
#include "agent/shell_command.h"
#include "agent/wide_text.h"
#include "agent/windows/dxgi_frame_source.h"
#include "agent/windows/pipe_channel.h"
#include "agent/windows/session_supervisor.h"
#include "agent/windows/thread_desktop.h"
#include "agent/windows/windows_desktop.h"
#include "console/platform/executable_directory.h"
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

std::wstring program_path() { return deskmora::executable_path().wstring(); }

// What the student's desktop needs in its process: monitor sizes and
// pointer positions in the screen's own pixels (not the scaled ones Windows
// gives a program that says nothing), and the Thai font the program ships.
void prepare_desktop_process() {
  SetProcessDPIAware();
  const deskmora::PrivateFonts fonts =
      deskmora::add_private_fonts(std::filesystem::path(program_path()).parent_path() / "fonts");
  for (const std::string& problem : fonts.problems) std::fprintf(stderr, "deskmora-agent: %s\n", problem.c_str());
}

std::unique_ptr<agent::windows::FrameSource> frame_source() { return agent::windows::desktop_frame_source(); }

int run_foreground(const agent::AgentCommandLine& c) {
  std::optional<agent::AgentConfig> config = agent::read_config(c);
  if (!config) return EXIT_USAGE;
  SetConsoleCtrlHandler(on_console_event, TRUE);
  prepare_desktop_process();
  try {
    agent::windows::WindowsSettings settings;
    settings.restart_command = config->restart_command;
    settings.shutdown_command = config->shutdown_command;
    agent::windows::WindowsDesktop desktop(settings, frame_source());
    return agent::serve_network(c, *config, desktop, "windows", [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return stop_requested.load();
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deskmora-agent: %s\n", e.what());
    return 1;
  }
}

// A service has no console: its messages go to `path` (appended), fd 2
// and the C stream alike.
void send_stderr_to(const std::string& path) {
  const HANDLE file = CreateFileW(agent::wide_text(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_WRONLY);
  if (fd < 0) {
    CloseHandle(file);
    return;
  }
  _dup2(fd, 2);
  _close(fd);
  // The C runtime set its stderr stream up without a handle to write to,
  // and freopen can't reopen a stream that never opened: the stream of the
  // new fd 2 takes its place.
  if (FILE* stream = _fdopen(2, "a")) *stderr = *stream;
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

// The service: the network side, the desktop reached through the helper
// of whoever is at the console, until the manager stops it.
int run_service(const agent::AgentCommandLine& c, const agent::ServiceSignals& signals) {
  if (!c.diagnostics_path.empty()) send_stderr_to(c.diagnostics_path);
  std::optional<agent::AgentConfig> config = agent::read_config(c);
  if (!config) return EXIT_USAGE;
  try {
    const std::string restart = config->restart_command, shutdown = config->shutdown_command;
    // The helper has shown the warning; the command follows it.
    agent::SessionDesktop desktop(agent::no_session_picture, [restart, shutdown](agent::PowerCommand command) {
      const std::string& hook = command == agent::PowerCommand::restart ? restart : shutdown;
      if (!hook.empty()) {
        agent::run_shell_command(hook, agent::POWER_WARNING_SECONDS);
        return;
      }
      std::thread([command] {
        std::this_thread::sleep_for(std::chrono::duration<double>(agent::POWER_WARNING_SECONDS));
        agent::windows::shut_down_now(command);
      }).detach();
    });
    agent::windows::SessionSupervisor helpers(program_path(), desktop, signals.session_changed);
    helpers.start();
    return agent::serve_network(c, *config, desktop, "windows",
                                [&] { return WaitForSingleObject(signals.stop, 200) == WAIT_OBJECT_0; });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deskmora-agent: %s\n", e.what());
    return 1;
  }
}

// The session helper: the student's desktop for the service that started
// it, on the pipe it was given, until that link ends (the service went, or
// serves another session); the service starts a new one when it needs one.
int run_session_helper(const agent::AgentCommandLine& c) {
  if (c.session_socket.empty()) {
    std::cerr << "deskmora-agent: --session-helper needs the service's pipe (--session-socket); the service "
                 "starts the helper itself\n";
    return EXIT_USAGE;
  }
  prepare_desktop_process();
  // The process takes its desktop (winsta0\default, as the service asked)
  // with its first window. Under Wine a first window made by another
  // thread (the one that shows the student's windows) would land on the
  // service's invisible desktop, so this thread makes one first.
  if (HWND first = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr)) {
    DestroyWindow(first);
  }
  try {
    agent::windows::WindowsSettings settings;
    settings.warn_only = true;
    agent::windows::WindowsDesktop desktop(settings, frame_source());
    std::string error;
    std::unique_ptr<agent::SessionChannel> link = agent::windows::connect_session_pipe(c.session_socket, error);
    if (!link) {
      std::fprintf(stderr, "deskmora-agent: %s\n", error.c_str());
      return 1;
    }
    agent::serve_session(*link, desktop, [] { agent::windows::take_session_desktop(); });
    return EXIT_DONE;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deskmora-agent: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main() {
  return agent::agent_main(utf8_arguments(), [](const agent::AgentCommandLine& c) {
    if (c.foreground) return run_foreground(c);
    if (c.session_helper) return run_session_helper(c);
    if (c.install_service) return agent::install_service(c);
    if (c.uninstall_service) return agent::uninstall_service();
    if (agent::run_as_service([&](const agent::ServiceSignals& signals) { return run_service(c, signals); })) {
      return EXIT_DONE;
    }
    std::cerr << "deskmora-agent: this is the service, started by the service manager (--install-service "
                 "registers it); --foreground runs the agent here\n";
    return EXIT_USAGE;
  });
}
