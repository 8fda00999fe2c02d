#include "agent/windows/session_supervisor.h"

#include "console/platform/windows_headers.h"
#include <sddl.h>
#include <userenv.h>
#include <wtsapi32.h>

#include <cstdio>
#include <memory>

#include "agent/wide_text.h"
#include "agent/windows/pipe_channel.h"
#include "agent/windows/pipe_client.h"
#include "agent/windows/service_security.h"
#include "agent/windows/session_user.h"
#include "console/platform/system_error_text.h"
#include "lan_protocol/crypto.h"

namespace agent::windows {

namespace {

// Nobody at the console (its log-on screen): looked at again this often,
// and at once when a session changes.
constexpr DWORD IDLE_WAIT_MS = 2000;
// Between a helper that ended and the next: one that fails at start isn't
// restarted in a tight loop.
constexpr DWORD RESTART_WAIT_MS = 2000;
// A helper that hasn't connected by then is taken as failed.
constexpr DWORD CONNECT_WAIT_MS = 30000;
// What a helper gets to leave by itself once its link ended.
constexpr DWORD LEAVE_WAIT_MS = 5000;
// Sessions change without a notification under some systems (Wine's
// service manager sends none): the active one is looked at this often too.
constexpr DWORD SESSION_POLL_MS = 2000;
constexpr DWORD NO_SESSION = 0xFFFFFFFF;

void log_failure(const char* call) {
  std::fprintf(stderr, "deskmora-agent: %s: %s\n", call,
               deskmora::system_error_text(static_cast<int>(GetLastError())).c_str());
}

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() {
    if (h_ != nullptr) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HANDLE h_;
};

// The server end of a new pipe only `user_sid` (and SYSTEM) may open; the
// only instance there will be (a second client finds it busy).
HANDLE make_pipe(const std::wstring& name, const std::wstring& user_sid) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(session_pipe_sddl(user_sid).c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    log_failure("ConvertStringSecurityDescriptorToSecurityDescriptorW");
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const HANDLE pipe =
      CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 1 << 16,
                       1 << 16, 0, &attributes);
  if (pipe == INVALID_HANDLE_VALUE) log_failure("CreateNamedPipeW");
  LocalFree(descriptor);
  return pipe;
}

// The helper as the session's user on the session's own desktop, with
// that user's environment; nothing when it can't start.
bool start_helper(HANDLE token, const std::wstring& program, const std::string& pipe_name,
                  PROCESS_INFORMATION& process) {
  std::wstring line = L"\"" + program + L"\" --session-helper --session-socket \"" + wide_text(pipe_name) + L"\"";
  // The user's environment over the service's own: Windows puts the user's
  // variables (their profile, TEMP) over the system's, and under Wine the
  // service's holds the X display that no user's registry has.
  void* environment = nullptr;
  if (!CreateEnvironmentBlock(&environment, token, TRUE)) environment = nullptr;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // A service's own window station shows nothing to anybody.
  wchar_t desktop[] = L"winsta0\\default";
  startup.lpDesktop = desktop;
  const BOOL started = CreateProcessAsUserW(token, program.c_str(), line.data(), nullptr, nullptr, FALSE,
                                            CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment, nullptr,
                                            &startup, &process);
  if (!started) log_failure("CreateProcessAsUserW");
  if (environment != nullptr) DestroyEnvironmentBlock(environment);
  return started != FALSE;
}

}  // namespace

std::string new_session_pipe_name() { return "\\\\.\\pipe\\DeskmoraAgent.session." + lan_protocol::random_hex(8); }

SessionSupervisor::SessionSupervisor(std::wstring program, SessionDesktop& desktop, void* session_changed)
    : program_(std::move(program)),
      desktop_(desktop),
      session_changed_(session_changed),
      stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

SessionSupervisor::~SessionSupervisor() {
  stop();
  CloseHandle(stop_);
}

void SessionSupervisor::start() { thread_ = std::thread([this] { run(); }); }

void SessionSupervisor::stop() {
  SetEvent(stop_);
  if (thread_.joinable()) thread_.join();
}

void SessionSupervisor::pause(unsigned long milliseconds) {
  const HANDLE waits[2] = {stop_, session_changed_};
  WaitForMultipleObjects(2, waits, FALSE, milliseconds);
}

void SessionSupervisor::run() {
  while (WaitForSingleObject(stop_, 0) != WAIT_OBJECT_0) {
    const DWORD session = WTSGetActiveConsoleSessionId();
    HANDLE token = nullptr;
    if (session == NO_SESSION || session == 0 || !WTSQueryUserToken(session, &token)) {
      pause(IDLE_WAIT_MS);
      continue;
    }
    const Ended ended = serve(session, token);
    CloseHandle(token);
    if (ended == Ended::helper_gone) pause(RESTART_WAIT_MS);
  }
}

SessionSupervisor::Ended SessionSupervisor::serve(unsigned long session, void* token) {
  std::optional<SessionUser> user = token_user(token);
  if (!user) {
    log_failure("GetTokenInformation");
    return Ended::helper_gone;
  }
  const std::string name = new_session_pipe_name();
  Handle pipe(make_pipe(wide_text(name), user->sid));
  if (!pipe) return Ended::helper_gone;
  Handle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED connecting{};
  connecting.hEvent = connected.get();
  // Listening before the helper starts: it connects as soon as it can.
  if (ConnectNamedPipe(pipe.get(), &connecting) || GetLastError() == ERROR_PIPE_CONNECTED) {
    SetEvent(connected.get());
  } else if (GetLastError() != ERROR_IO_PENDING) {
    log_failure("ConnectNamedPipe");
    return Ended::helper_gone;
  }
  PROCESS_INFORMATION started{};
  if (!start_helper(static_cast<HANDLE>(token), program_, name, started)) {
    CancelIoEx(pipe.get(), &connecting);
    DWORD ignored = 0;
    GetOverlappedResult(pipe.get(), &connecting, &ignored, TRUE);
    return Ended::helper_gone;
  }
  CloseHandle(started.hThread);
  Handle helper(started.hProcess);

  // Ends the helper: its link first, so it leaves by itself; its process
  // if it doesn't.
  auto end_helper = [&] {
    desktop_.detach();
    if (WaitForSingleObject(helper.get(), LEAVE_WAIT_MS) != WAIT_OBJECT_0) TerminateProcess(helper.get(), 1);
  };

  const HANDLE first[3] = {connected.get(), helper.get(), stop_};
  const DWORD came = WaitForMultipleObjects(3, first, FALSE, CONNECT_WAIT_MS);
  DWORD ignored = 0;
  if (came != WAIT_OBJECT_0 || !GetOverlappedResult(pipe.get(), &connecting, &ignored, FALSE)) {
    CancelIoEx(pipe.get(), &connecting);
    GetOverlappedResult(pipe.get(), &connecting, &ignored, TRUE);
    if (came == WAIT_OBJECT_0 + 1) {
      std::fprintf(stderr, "deskmora-agent: the session helper of session %lu ended before it connected\n", session);
      return Ended::helper_gone;
    }
    end_helper();
    return came == WAIT_OBJECT_0 + 2 ? Ended::stopping : Ended::helper_gone;
  }
  std::optional<PipeClient> client = pipe_client(pipe.get());
  if (!client || !serves_session(*client, session) || client->process_id != started.dwProcessId) {
    std::fprintf(stderr,
                 "deskmora-agent: refused a pipe client (process %lu in session %lu) that is not the helper %lu "
                 "started in session %lu\n",
                 client ? client->process_id : 0UL, client ? client->session_id : 0UL, started.dwProcessId, session);
    end_helper();
    return Ended::helper_gone;
  }
  if (!desktop_.attach(pipe_channel(pipe.release(), true), user->name)) {
    end_helper();
    return Ended::helper_gone;
  }
  std::fprintf(stderr, "deskmora-agent: the session helper of %s (process %lu, session %lu) connected\n",
               user->name.c_str(), started.dwProcessId, session);

  for (;;) {
    const HANDLE waits[3] = {helper.get(), stop_, session_changed_};
    const DWORD woke = WaitForMultipleObjects(3, waits, FALSE, SESSION_POLL_MS);
    if (woke == WAIT_OBJECT_0) {
      // Its pipe broke with it: the desktop's link has ended by itself.
      std::fprintf(stderr, "deskmora-agent: the session helper of session %lu ended\n", session);
      return Ended::helper_gone;
    }
    if (woke == WAIT_OBJECT_0 + 1) {
      end_helper();
      return Ended::stopping;
    }
    if (WTSGetActiveConsoleSessionId() != session) {
      end_helper();
      return Ended::session_changed;
    }
  }
}

}  // namespace agent::windows
