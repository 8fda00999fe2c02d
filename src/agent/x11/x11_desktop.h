// The Desktop of an X11 session: screens from ScreenCapture, input from
// InputInjector, the student's windows from StudentWindows, and the power
// commands run after their warning.
#pragma once

#include <memory>
#include <string>

#include "agent/desktop.h"
#include "agent/x11/input_injector.h"
#include "agent/x11/screen_capture.h"
#include "agent/x11/student_windows.h"

namespace agent::x11 {

struct X11Settings {
  std::string display;  // empty: $DISPLAY
  // Run with /bin/sh -c once the warning has counted down; empty where
  // another process (the system service) carries the command out.
  std::string restart_command = "systemctl reboot";
  std::string shutdown_command = "systemctl poweroff";
  // A Wayland session: X clients see only their own windows there, so
  // screens and input are refused with a message rather than sent black.
  bool wayland = false;
};

// Whether the environment says this is a Wayland session.
bool wayland_session();

class X11Desktop : public Desktop {
 public:
  // Throws std::runtime_error when the display can't be used.
  explicit X11Desktop(X11Settings settings);
  ~X11Desktop() override;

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
  void refuse_on_wayland() const;

  const X11Settings settings_;
  std::unique_ptr<ScreenCapture> capture_;
  std::unique_ptr<InputInjector> input_;
  std::unique_ptr<StudentWindows> windows_;
};

}  // namespace agent::x11
