// The system service's Unix socket for session helpers: anyone on the
// computer may connect (the socket is 0666), and the kernel's record of the
// peer (SO_PEERCRED) decides who is taken: a user at or above the least uid
// (the system's own accounts and root are not students).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "agent/session_desktop.h"

namespace agent {

// Debian's first uid of a regular user (login.defs UID_MIN).
inline constexpr uid_t DEFAULT_LEAST_SESSION_UID = 1000;

class SessionListener {
 public:
  // Binds `path` (a stale socket there is replaced; its folder made 0755).
  // Throws std::runtime_error naming the failing call.
  SessionListener(std::string path, uid_t least_uid, SessionDesktop& desktop);
  ~SessionListener();
  SessionListener(const SessionListener&) = delete;
  SessionListener& operator=(const SessionListener&) = delete;

  void start();
  void stop();

 private:
  void accept_loop();

  const std::string path_;
  const uid_t least_uid_;
  SessionDesktop& desktop_;
  int fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace agent
