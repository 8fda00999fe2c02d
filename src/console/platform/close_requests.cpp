#include "console/platform/close_requests.h"

#include <system_error>
#include <utility>

#ifdef _WIN32
#include "console/platform/windows_headers.h"

#include <mutex>
#else
#include <pthread.h>
#include <signal.h>
#endif

namespace deskmora {

#ifdef _WIN32

namespace {

// The handler is a plain function the system calls on a thread it makes, so
// what it needs is kept here; one CloseRequests exists at a time.
std::mutex handler_mutex;
const std::function<void()>* handler_action = nullptr;
HANDLE console_ended = nullptr;

constexpr DWORD CLOSE_WAIT_MS = 4500;

BOOL WINAPI on_console_event(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  HANDLE ended = nullptr;
  {
    std::lock_guard lock(handler_mutex);
    if (handler_action == nullptr) return FALSE;
    (*handler_action)();
    ended = console_ended;
  }
  // For these three the system ends the process as soon as the handler
  // returns (and at the latest about 5 s after the event): wait until the
  // console has released its sessions and written its log.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    WaitForSingleObject(ended, CLOSE_WAIT_MS);
  }
  return TRUE;
}

}  // namespace

void hold_close_requests() {}

CloseRequests::CloseRequests(std::function<void()> on_request) : on_request_(std::move(on_request)) {
  std::lock_guard lock(handler_mutex);
  console_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (console_ended == nullptr) throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateEventW");
  handler_action = &on_request_;
  if (!SetConsoleCtrlHandler(&on_console_event, TRUE)) {
    const DWORD error = GetLastError();
    handler_action = nullptr;
    CloseHandle(console_ended);
    console_ended = nullptr;
    throw std::system_error(static_cast<int>(error), std::system_category(), "SetConsoleCtrlHandler");
  }
}

CloseRequests::~CloseRequests() {
  SetConsoleCtrlHandler(&on_console_event, FALSE);
  std::lock_guard lock(handler_mutex);
  handler_action = nullptr;
  // A handler still waiting lets the system end the process now: the
  // console has done what closing does.
  SetEvent(console_ended);
  CloseHandle(console_ended);
  console_ended = nullptr;
}

#else

namespace {

sigset_t close_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void hold_close_requests() {
  const sigset_t set = close_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CloseRequests::CloseRequests(std::function<void()> on_request) : on_request_(std::move(on_request)) {
  thread_ = std::thread([this] { _run(); });
}

CloseRequests::~CloseRequests() {
  ending_ = true;
  // One of the held signals, to this thread alone, wakes its sigwait; it
  // then sees ending_ and returns without calling anyone.
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

void CloseRequests::_run() {
  const sigset_t set = close_signals();
  for (;;) {
    int taken = 0;
    if (sigwait(&set, &taken) != 0) continue;
    if (ending_) return;
    try {
      on_request_();
    } catch (...) {
      // Nothing ends the program from here; the next request tries again.
    }
  }
}

#endif

}  // namespace deskmora
