#include "agent/app/service_host_windows.h"

#include "console/platform/windows_headers.h"

#include <cstdio>

#include "agent/app/service_control_windows.h"

namespace agent {

namespace {

// The manager calls ServiceMain with no context of ours; one service per
// process, so these are the process's.
const std::function<int(const ServiceSignals&)>* service_body = nullptr;
SERVICE_STATUS_HANDLE status_handle = nullptr;
ServiceSignals signals;

void report(DWORD state, DWORD exit_code = NO_ERROR, DWORD wait_hint = 0) {
  static DWORD check_point = 1;
  SERVICE_STATUS s{};
  s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  s.dwCurrentState = state;
  s.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_SESSIONCHANGE : 0;
  if (exit_code != NO_ERROR) {
    s.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
    s.dwServiceSpecificExitCode = exit_code;
  }
  s.dwWaitHint = wait_hint;
  s.dwCheckPoint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : check_point++;
  SetServiceStatus(status_handle, &s);
}

DWORD WINAPI on_control(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      // The sockets close and the helper's link ends within a second or two.
      report(SERVICE_STOP_PENDING, NO_ERROR, 10000);
      SetEvent(signals.stop);
      return NO_ERROR;
    case SERVICE_CONTROL_SESSIONCHANGE:
      SetEvent(signals.session_changed);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI service_main(DWORD, LPWSTR*) {
  status_handle = RegisterServiceCtrlHandlerExW(SERVICE_NAME, on_control, nullptr);
  if (status_handle == nullptr) return;
  report(SERVICE_START_PENDING, NO_ERROR, 10000);
  report(SERVICE_RUNNING);
  int status = 1;
  try {
    status = (*service_body)(signals);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "deskmora-agent: %s\n", e.what());
  }
  report(SERVICE_STOPPED, static_cast<DWORD>(status));
}

}  // namespace

bool run_as_service(const std::function<int(const ServiceSignals&)>& body) {
  service_body = &body;
  signals.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  signals.session_changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(SERVICE_NAME), service_main}, {nullptr, nullptr}};
  const bool dispatched = StartServiceCtrlDispatcherW(table) != FALSE;
  CloseHandle(signals.stop);
  CloseHandle(signals.session_changed);
  return dispatched;
}

}  // namespace agent
