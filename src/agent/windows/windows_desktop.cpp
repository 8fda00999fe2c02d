#include "agent/windows/windows_desktop.h"

#include "console/platform/windows_headers.h"
#define SECURITY_WIN32
#include <secext.h>

#include <cstdio>

#include "agent/shell_command.h"
#include "agent/wide_text.h"
#include "console/platform/system_error_text.h"

namespace agent::windows {

bool shut_down_now(PowerCommand command) {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES p{};
    p.PrivilegeCount = 1;
    p.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &p.Privileges[0].Luid)) {
      AdjustTokenPrivileges(token, FALSE, &p, 0, nullptr, nullptr);
    }
    CloseHandle(token);
  }
  // No grace period of Windows' own: the student has had the agent's.
  const DWORD how = SHUTDOWN_FORCE_OTHERS | SHUTDOWN_FORCE_SELF |
                    (command == PowerCommand::restart ? SHUTDOWN_RESTART : SHUTDOWN_POWEROFF);
  const DWORD status = InitiateShutdownW(nullptr, nullptr, 0, how,
                                         SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_MINOR_OTHER | SHTDN_REASON_FLAG_PLANNED);
  if (status != ERROR_SUCCESS) {
    std::fprintf(stderr, "deskmora-agent: InitiateShutdownW: %s\n",
                 deskmora::system_error_text(static_cast<int>(status)).c_str());
    return false;
  }
  return true;
}

std::string this_user_name() {
  wchar_t name[512] = {};
  ULONG size = 512;
  if (GetUserNameExW(NameDisplay, name, &size) && size > 0) return utf8_text(std::wstring_view(name, size));
  DWORD login_size = 512;
  if (GetUserNameW(name, &login_size) && login_size > 1) return utf8_text(std::wstring_view(name, login_size - 1));
  return {};
}

WindowsDesktop::WindowsDesktop(WindowsSettings settings, std::unique_ptr<FrameSource> source)
    : settings_(std::move(settings)),
      capture_(std::make_unique<ScreenCapture>(std::move(source))),
      input_(std::make_unique<InputInjector>()) {
  ScreenCapture* capture = capture_.get();
  const WindowsSettings* s = &settings_;
  windows_ = std::make_unique<StudentWindows>([capture] { return capture->monitors(); },
                                              [s](PowerCommand command) {
                                                if (s->warn_only) return;
                                                const std::string& hook = command == PowerCommand::restart
                                                                              ? s->restart_command
                                                                              : s->shutdown_command;
                                                if (hook.empty()) {
                                                  shut_down_now(command);
                                                } else {
                                                  run_shell_command(hook);
                                                }
                                              });
}

WindowsDesktop::~WindowsDesktop() = default;

int WindowsDesktop::monitor_count() { return static_cast<int>(capture_->monitors().size()); }

std::vector<std::string> WindowsDesktop::capabilities() {
  return {"screen", "message", "lock", "power", "remote_assistance"};
}

StudentSession WindowsDesktop::session() {
  // The user whose session this is: the one this process runs as.
  const std::string name = this_user_name();
  return name.empty() ? StudentSession{} : StudentSession{true, name};
}

std::string WindowsDesktop::capture(int monitor, int width, int quality) {
  try {
    return capture_->capture(monitor, width, quality);
  } catch (const std::out_of_range&) {
    throw DesktopRefusal(404, "ไม่มีจอภาพหมายเลข " + std::to_string(monitor));
  } catch (const std::exception& e) {
    throw DesktopRefusal(503, std::string("จับภาพหน้าจอไม่สำเร็จ: ") + e.what());
  }
}

void WindowsDesktop::show_message(const std::string& text) { windows_->show_message(text); }

void WindowsDesktop::lock(const std::string& text, double duration_seconds) { windows_->lock(text, duration_seconds); }

void WindowsDesktop::unlock() { windows_->unlock(); }

ConsentAnswer WindowsDesktop::ask_consent(const std::string& teacher_label, double deadline,
                                          const std::function<bool()>& withdrawn) {
  return windows_->ask_consent(teacher_label, deadline, withdrawn);
}

void WindowsDesktop::session_began(const std::string& teacher_label, std::function<void()> student_ends) {
  windows_->show_session_mark(teacher_label, std::move(student_ends));
}

void WindowsDesktop::session_ended() {
  windows_->hide_session_mark();
  try {
    input_->release_all();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deskmora-agent: releasing the teacher's keys: %s\n", e.what());
  }
}

void WindowsDesktop::inject(const InputEvent& event) {
  const std::vector<MonitorArea> monitors = capture_->monitors();
  if (event.monitor < 0 || static_cast<std::size_t>(event.monitor) >= monitors.size()) {
    throw DesktopRefusal(400, "ไม่มีจอภาพนี้");
  }
  try {
    input_->inject(monitors[static_cast<std::size_t>(event.monitor)], event.event);
  } catch (const std::runtime_error& e) {
    throw DesktopRefusal(503, std::string("ส่งการควบคุมไม่สำเร็จ: ") + e.what());
  }
}

void WindowsDesktop::power(PowerCommand command) { windows_->warn_power(command); }

}  // namespace agent::windows
