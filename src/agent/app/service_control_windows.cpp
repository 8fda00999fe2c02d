#include "agent/app/service_control_windows.h"

#include "console/platform/windows_headers.h"
#include <sddl.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "agent/app/agent_service.h"
#include "agent/wide_text.h"
#include "agent/windows/service_security.h"
#include "console/platform/executable_directory.h"
#include "console/platform/system_error_text.h"

namespace agent {

namespace {

// How long a stop may take before the uninstaller ends the process: the
// service closes its helper's link and its sockets within a second or two.
constexpr auto STOP_WAIT = std::chrono::seconds(30);
constexpr auto START_WAIT = std::chrono::seconds(30);
constexpr auto STATE_POLL = std::chrono::milliseconds(100);

int failed(const char* call, DWORD error = GetLastError()) {
  std::fprintf(stderr, "deskmora-agent: %s: %s\n", call, deskmora::system_error_text(static_cast<int>(error)).c_str());
  return EXIT_WRITE_FAILED;
}

class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE h = nullptr) : h_(h) {}
  ~ServiceHandle() {
    if (h_ != nullptr) CloseServiceHandle(h_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return h_; }
  void reset(SC_HANDLE h) {
    if (h_ != nullptr) CloseServiceHandle(h_);
    h_ = h;
  }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  SC_HANDLE h_;
};

std::wstring this_program() { return deskmora::executable_path().wstring(); }

// A Windows path never holds a quote, so quoting is enough.
std::wstring quoted(const std::string& utf8) { return L"\"" + wide_text(utf8) + L"\""; }

std::wstring service_command_line(const AgentCommandLine& c) {
  std::wstring line = L"\"" + this_program() + L"\"";
  if (!c.config_path.empty()) line += L" --config " + quoted(c.config_path);
  if (!c.log_path.empty()) line += L" --log " + quoted(c.log_path);
  if (!c.ready_path.empty()) line += L" --ready-file " + quoted(c.ready_path);
  if (!c.diagnostics_path.empty()) line += L" --diagnostics " + quoted(c.diagnostics_path);
  return line;
}

std::optional<SERVICE_STATUS_PROCESS> status_of(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                            &needed)) {
    return std::nullopt;
  }
  return status;
}

// Waits until the service is in `state`; false when the time is up (or its
// state can't be read).
bool wait_for_state(SC_HANDLE service, DWORD state, std::chrono::seconds most) {
  const auto give_up = std::chrono::steady_clock::now() + most;
  for (;;) {
    std::optional<SERVICE_STATUS_PROCESS> s = status_of(service);
    if (!s) return false;
    if (s->dwCurrentState == state) return true;
    // A start that ended in a stop won't get any further.
    if (state == SERVICE_RUNNING && s->dwCurrentState == SERVICE_STOPPED) return false;
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(STATE_POLL);
  }
}

// Stops a running service; a process that doesn't stop in time is ended.
void stop_service(SC_HANDLE service) {
  std::optional<SERVICE_STATUS_PROCESS> s = status_of(service);
  if (!s || s->dwCurrentState == SERVICE_STOPPED) return;
  SERVICE_STATUS ignored{};
  ControlService(service, SERVICE_CONTROL_STOP, &ignored);
  if (wait_for_state(service, SERVICE_STOPPED, STOP_WAIT)) return;
  s = status_of(service);
  if (!s || s->dwProcessId == 0) return;
  std::fprintf(stderr, "deskmora-agent: the service did not stop within %lld s; ending its process %lu\n",
               static_cast<long long>(STOP_WAIT.count()), s->dwProcessId);
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, s->dwProcessId)) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
}

// One ChangeServiceConfig2W; a level this system doesn't know (Wine knows
// few) is noted and passed over: the service runs without that setting.
bool set_config(SC_HANDLE service, DWORD level, void* info, const char* what) {
  if (ChangeServiceConfig2W(service, level, info)) return true;
  if (GetLastError() != ERROR_INVALID_LEVEL) return false;
  std::fprintf(stderr, "deskmora-agent: this system keeps no %s for a service; going on without\n", what);
  return true;
}

int configure(SC_HANDLE service) {
  std::wstring description = L"Answers the Deskmora teacher console: screens, messages, lock and remote help.";
  SERVICE_DESCRIPTIONW d{description.data()};
  if (!set_config(service, SERVICE_CONFIG_DESCRIPTION, &d, "description")) return failed("ChangeServiceConfig2W");
  // Restarted 5 s after a failure, again after 10 s, then every minute; the
  // count starts again after a day without one.
  SC_ACTION actions[3] = {{SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 10000}, {SC_ACTION_RESTART, 60000}};
  SERVICE_FAILURE_ACTIONSW f{};
  f.dwResetPeriod = 24 * 60 * 60;
  f.cActions = 3;
  f.lpsaActions = actions;
  if (!set_config(service, SERVICE_CONFIG_FAILURE_ACTIONS, &f, "failure actions")) {
    return failed("ChangeServiceConfig2W");
  }
  // A stop with an error status (settings that can't be read) counts as a
  // failure too, so the service comes back once the installer wrote them.
  SERVICE_FAILURE_ACTIONS_FLAG on_errors{TRUE};
  if (!set_config(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &on_errors, "failure actions on error exits")) {
    return failed("ChangeServiceConfig2W");
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(windows::service_sddl().c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return failed("ConvertStringSecurityDescriptorToSecurityDescriptorW");
  }
  const BOOL secured = SetServiceObjectSecurity(service, DACL_SECURITY_INFORMATION, descriptor);
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  if (!secured) return failed("SetServiceObjectSecurity", error);
  return EXIT_DONE;
}

}  // namespace

int install_service(const AgentCommandLine& c) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
  if (!manager) return failed("OpenSCManagerW");
  const std::wstring line = service_command_line(c);
  ServiceHandle service(CreateServiceW(manager.get(), SERVICE_NAME, SERVICE_DISPLAY_NAME, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                       line.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service) {
    if (GetLastError() != ERROR_SERVICE_EXISTS) return failed("CreateServiceW");
    service.reset(OpenServiceW(manager.get(), SERVICE_NAME, SERVICE_ALL_ACCESS));
    if (!service) return failed("OpenServiceW");
    stop_service(service.get());
    // LocalSystem again whatever it was changed to; its password is none.
    if (!ChangeServiceConfigW(service.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                              line.c_str(), nullptr, nullptr, nullptr, L"LocalSystem", L"", SERVICE_DISPLAY_NAME)) {
      return failed("ChangeServiceConfigW");
    }
  }
  if (const int status = configure(service.get()); status != EXIT_DONE) return status;
  if (!StartServiceW(service.get(), 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
    return failed("StartServiceW");
  }
  if (!wait_for_state(service.get(), SERVICE_RUNNING, START_WAIT)) {
    std::optional<SERVICE_STATUS_PROCESS> s = status_of(service.get());
    std::fprintf(stderr, "deskmora-agent: the service did not start (state %lu, exit code %lu, its own %lu)\n",
                 s ? s->dwCurrentState : 0UL, s ? s->dwWin32ExitCode : 0UL, s ? s->dwServiceSpecificExitCode : 0UL);
    return EXIT_WRITE_FAILED;
  }
  return EXIT_DONE;
}

int uninstall_service() {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return failed("OpenSCManagerW");
  ServiceHandle service(OpenServiceW(manager.get(), SERVICE_NAME, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) {
    if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) return failed("OpenServiceW");
    std::fprintf(stderr, "deskmora-agent: the service was not installed\n");
    return EXIT_DONE;
  }
  stop_service(service.get());
  if (!DeleteService(service.get()) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
    return failed("DeleteService");
  }
  return EXIT_DONE;
}

}  // namespace agent
