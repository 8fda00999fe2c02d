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
    : LocalDesktop(std::make_unique<ScreenCapture>(std::move(source)), std::make_unique<InputInjector>(),
                   [&settings](ScreenCapture& capture) {
                     return std::make_unique<StudentWindows>(
                         [&capture] { return capture.monitors(); },
                         [restart = settings.restart_command, shutdown = settings.shutdown_command,
                          warn_only = settings.warn_only](PowerCommand c) {
                           if (warn_only) return;
                           const std::string& hook = c == PowerCommand::restart ? restart : shutdown;
                           if (hook.empty()) {
                             shut_down_now(c);
                           } else {
                             run_shell_command(hook);
                           }
                         });
                   }) {}

std::vector<std::string> WindowsDesktop::capabilities() {
  return {"screen", "message", "lock", "power", "remote_assistance"};
}

StudentSession WindowsDesktop::session() {
  // The user whose session this is: the one this process runs as.
  const std::string name = this_user_name();
  return name.empty() ? StudentSession{} : StudentSession{true, name};
}

}  // namespace agent::windows
