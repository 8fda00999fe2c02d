// The Desktop of an X11 session: screens from ScreenCapture, input from
// InputInjector, the student's windows from StudentWindows, and the power
// commands run after their warning.
#pragma once

#include <memory>
#include <string>

#include "agent/local_desktop.h"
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

class X11Desktop : public LocalDesktop<ScreenCapture, InputInjector, StudentWindows> {
 public:
  // Throws std::runtime_error when the display can't be used.
  explicit X11Desktop(X11Settings settings);

  std::vector<std::string> capabilities() override;
  StudentSession session() override;
  // Refused on Wayland.
  std::string capture(int monitor, int width, int quality) override;
  void inject(const InputEvent& event) override;

 private:
  void refuse_on_wayland() const;

  const bool wayland_;
};

}  // namespace agent::x11
