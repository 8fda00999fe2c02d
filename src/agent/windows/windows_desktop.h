// The Desktop of a Windows session: screens from ScreenCapture (DXGI
// duplication where the system has it, GDI otherwise), input from
// InputInjector, the student's windows from StudentWindows, and the power
// commands carried out after their warning.
#pragma once

#include <memory>
#include <string>

#include "agent/local_desktop.h"
#include "agent/windows/input_injector.h"
#include "agent/windows/screen_capture.h"
#include "agent/windows/student_windows.h"

namespace agent::windows {

struct WindowsSettings {
  // Empty: the system's own restart or shutdown (InitiateShutdownW) once
  // the warning has counted down; otherwise this command runs (cmd.exe /c)
  // in its place, as a test's stand-in does.
  std::string restart_command;
  std::string shutdown_command;
  // The session helper only warns: the service, which holds the right to
  // shut the computer down, carries the command out.
  bool warn_only = false;
};

class WindowsDesktop : public LocalDesktop<ScreenCapture, InputInjector, StudentWindows> {
 public:
  // Throws std::runtime_error when the windows' thread can't start.
  WindowsDesktop(WindowsSettings settings, std::unique_ptr<FrameSource> source);

  std::vector<std::string> capabilities() override;
  StudentSession session() override;
};

// The system's restart or shutdown now (the warning is over): the shutdown
// privilege taken, then InitiateShutdownW for every session. False, with
// the reason on stderr, when Windows refused.
bool shut_down_now(PowerCommand command);

// The full name of the user this process runs as (their display name),
// else the login name; empty when neither can be read.
std::string this_user_name();

}  // namespace agent::windows
