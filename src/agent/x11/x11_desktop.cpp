#include "agent/x11/x11_desktop.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "agent/peer_user.h"
#include "agent/shell_command.h"

namespace agent::x11 {

bool wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (type != nullptr && std::strcmp(type, "wayland") == 0) || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

X11Desktop::X11Desktop(X11Settings settings)
    : settings_(std::move(settings)),
      capture_(std::make_unique<ScreenCapture>(settings_.display)),
      input_(std::make_unique<InputInjector>(settings_.display)) {
  ScreenCapture* capture = capture_.get();
  const X11Settings* s = &settings_;
  windows_ = std::make_unique<StudentWindows>(
      settings_.display, [capture] { return capture->monitors(); },
      [s](PowerCommand command) {
        run_shell_command(command == PowerCommand::restart ? s->restart_command : s->shutdown_command);
      });
  if (settings_.wayland) {
    std::fprintf(stderr,
                 "deskmora-agent: this is a Wayland session; X11 clients cannot see or drive its screen, so screen "
                 "and input requests are refused\n");
  }
}

X11Desktop::~X11Desktop() = default;

void X11Desktop::refuse_on_wayland() const {
  if (settings_.wayland) throw DesktopRefusal(503, "เครื่องนี้ใช้ Wayland จึงยังดูหน้าจอและควบคุมไม่ได้ (รองรับเฉพาะ X11)");
}

int X11Desktop::monitor_count() { return static_cast<int>(capture_->monitors().size()); }

std::vector<std::string> X11Desktop::capabilities() {
  if (settings_.wayland) return {"message", "lock", "power"};
  return {"screen", "message", "lock", "power", "remote_assistance"};
}

StudentSession X11Desktop::session() {
  // The user whose session this is: the one this process runs as.
  std::optional<std::string> name = user_full_name(::getuid());
  return name ? StudentSession{true, *name} : StudentSession{};
}

std::string X11Desktop::capture(int monitor, int width, int quality) {
  refuse_on_wayland();
  try {
    return capture_->capture(monitor, width, quality);
  } catch (const std::out_of_range&) {
    throw DesktopRefusal(404, "ไม่มีจอภาพหมายเลข " + std::to_string(monitor));
  } catch (const std::exception& e) {
    throw DesktopRefusal(503, std::string("จับภาพหน้าจอไม่สำเร็จ: ") + e.what());
  }
}

void X11Desktop::show_message(const std::string& text) { windows_->show_message(text); }

void X11Desktop::lock(const std::string& text, double duration_seconds) { windows_->lock(text, duration_seconds); }

void X11Desktop::unlock() { windows_->unlock(); }

ConsentAnswer X11Desktop::ask_consent(const std::string& teacher_label, double deadline,
                                      const std::function<bool()>& withdrawn) {
  return windows_->ask_consent(teacher_label, deadline, withdrawn);
}

void X11Desktop::session_began(const std::string& teacher_label, std::function<void()> student_ends) {
  windows_->show_session_mark(teacher_label, std::move(student_ends));
}

void X11Desktop::session_ended() {
  windows_->hide_session_mark();
  input_->release_all();
}

void X11Desktop::inject(const InputEvent& event) {
  refuse_on_wayland();
  const std::vector<Monitor> monitors = capture_->monitors();
  if (event.monitor < 0 || static_cast<std::size_t>(event.monitor) >= monitors.size()) {
    throw DesktopRefusal(400, "ไม่มีจอภาพนี้");
  }
  input_->inject(monitors[static_cast<std::size_t>(event.monitor)], event.event);
}

void X11Desktop::power(PowerCommand command) { windows_->warn_power(command); }

}  // namespace agent::x11
