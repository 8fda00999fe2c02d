// The Desktop of a Windows session: screens from ScreenCapture (GDI for
// now; a FrameSource of DXGI duplication goes in its place where the
// system has it), input from InputInjector, the student's windows from
// StudentWindows, and the power commands carried out after their warning.
#pragma once

#include <memory>
#include <string>

#include "agent/desktop.h"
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

class WindowsDesktop : public Desktop {
 public:
  // Throws std::runtime_error when the windows' thread can't start.
  WindowsDesktop(WindowsSettings settings, std::unique_ptr<FrameSource> source);
  ~WindowsDesktop() override;

  int monitor_count() override;
  std::vector<std::string> capabilities() override;
  StudentSession session() override;
  std::string capture(int monitor, int width, int quality) override;
  void show_message(const std::string& text) override;
  void lock(const std::string& text, double duration_seconds) override;
  void unlock() override;
  ConsentAnswer ask_consent(const std::string& teacher_label, double deadline,
                            const std::function<bool()>& withdrawn) override;
  void session_began(const std::string& teacher_label, std::function<void()> student_ends) override;
  void session_ended() override;
  void inject(const InputEvent& event) override;
  void power(PowerCommand command) override;

  StudentWindows& windows() { return *windows_; }

 private:
  const WindowsSettings settings_;
  std::unique_ptr<ScreenCapture> capture_;
  std::unique_ptr<InputInjector> input_;
  std::unique_ptr<StudentWindows> windows_;
};

// The system's restart or shutdown now (the warning is over): the shutdown
// privilege taken, then InitiateShutdownW for every session. False, with
// the reason on stderr, when Windows refused.
bool shut_down_now(PowerCommand command);

// The full name of the user this process runs as (their display name),
// else the login name; empty when neither can be read.
std::string this_user_name();

}  // namespace agent::windows
