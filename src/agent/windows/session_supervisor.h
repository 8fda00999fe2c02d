// The service's side of its session helpers on Windows. The service starts
// the helper itself, rather than a Run entry at each log-on, because it can
// then restart a helper that died or was ended, follow the console from one
// session to another (fast user switching), and take a pipe client only if
// it is the very process it started, in the session it serves: a program of
// the student's own can't pose as their desktop to show the teacher a
// picture of its choosing.
//
// For the active console session with a user logged on: a pipe of a random
// name whose DACL lets only SYSTEM and that user connect (session_pipe_sddl),
// then the helper started as that user on its desktop (WTSQueryUserToken,
// CreateProcessAsUserW into winsta0\default), its connection checked
// (pipe_client: the same process, the same session, never session 0) and
// attached to the service's SessionDesktop.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "agent/session_desktop.h"

namespace agent::windows {

class SessionSupervisor {
 public:
  // `program` is started as `program --session-helper --session-socket
  // PIPE`; `session_changed` (an event HANDLE, auto-reset) is set by the
  // service's control handler when sessions log on or off, connect or
  // disconnect.
  SessionSupervisor(std::wstring program, SessionDesktop& desktop, void* session_changed);
  ~SessionSupervisor();
  SessionSupervisor(const SessionSupervisor&) = delete;
  SessionSupervisor& operator=(const SessionSupervisor&) = delete;

  void start();
  // Ends the helper (its link first; its process after a short bound) and
  // the supervising thread.
  void stop();

 private:
  enum class Ended { helper_gone, session_changed, stopping };
  void run();
  Ended serve(unsigned long session, void* token);
  // Waits `milliseconds` or until a stop or a session change.
  void pause(unsigned long milliseconds);

  const std::wstring program_;
  SessionDesktop& desktop_;
  void* const session_changed_;
  void* const stop_;
  std::thread thread_;
};

// The name of a new pipe for one helper: \\.\pipe\DeskmoraAgent.session.
// and 16 random hexadecimal digits, so nobody can make it first.
std::string new_session_pipe_name();

}  // namespace agent::windows
