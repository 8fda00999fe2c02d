#include "agent/x11/x11_desktop.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "agent/peer_user.h"
#include "agent/shell_command.h"

namespace agent::x11 {

namespace {

std::unique_ptr<StudentWindows> student_windows(const X11Settings& settings, ScreenCapture& capture) {
  return std::make_unique<StudentWindows>(
      settings.display, [&capture] { return capture.monitors(); },
      [restart = settings.restart_command, shutdown = settings.shutdown_command](PowerCommand command) {
        run_shell_command(command == PowerCommand::restart ? restart : shutdown);
      });
}

}  // namespace

bool wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (type != nullptr && std::strcmp(type, "wayland") == 0) || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

X11Desktop::X11Desktop(X11Settings settings)
    : LocalDesktop(std::make_unique<ScreenCapture>(settings.display),
                   std::make_unique<InputInjector>(settings.display),
                   [&settings](ScreenCapture& capture) { return student_windows(settings, capture); }),
      wayland_(settings.wayland) {
  if (wayland_) {
    std::fprintf(stderr,
                 "deskmora-agent: this is a Wayland session; X11 clients cannot see or drive its screen, so screen "
                 "and input requests are refused\n");
  }
}

void X11Desktop::refuse_on_wayland() const {
  if (wayland_) throw DesktopRefusal(503, "เครื่องนี้ใช้ Wayland จึงยังดูหน้าจอและควบคุมไม่ได้ (รองรับเฉพาะ X11)");
}

std::vector<std::string> X11Desktop::capabilities() {
  if (wayland_) return {"message", "lock", "power"};
  return {"screen", "message", "lock", "power", "remote_assistance"};
}

StudentSession X11Desktop::session() {
  // The user whose session this is: the one this process runs as.
  std::optional<std::string> name = user_full_name(::getuid());
  return name ? StudentSession{true, *name} : StudentSession{};
}

std::string X11Desktop::capture(int monitor, int width, int quality) {
  refuse_on_wayland();
  return LocalDesktop::capture(monitor, width, quality);
}

void X11Desktop::inject(const InputEvent& event) {
  refuse_on_wayland();
  LocalDesktop::inject(event);
}

}  // namespace agent::x11
