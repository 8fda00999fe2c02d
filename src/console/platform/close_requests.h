// Requests from outside to end the console as if its window were closed:
// SIGTERM, SIGINT and SIGHUP on POSIX (logging out, shutting the computer
// down, Ctrl+C in a terminal), console control events on Windows. They are
// handed to a callback on a thread of their own, never in a signal handler,
// so the callback may do anything a worker may (post to the UI thread).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace deskmora {

// POSIX: blocks the three signals in the calling thread, so every thread
// started after it inherits the block and only CloseRequests takes them.
// Call it first thing, before any thread (Tcl's notifier, a worker) starts;
// a signal sent in between waits until a CloseRequests takes it. Windows:
// nothing.
void hold_close_requests();

class CloseRequests {
 public:
  // Calls `on_request` once for every request, on a thread of this object.
  // Throws std::system_error when it can't start.
  explicit CloseRequests(std::function<void()> on_request);
  // Stops taking requests; later ones stay held (POSIX) or get the system's
  // default (Windows: the process ends).
  ~CloseRequests();
  CloseRequests(const CloseRequests&) = delete;
  CloseRequests& operator=(const CloseRequests&) = delete;

 private:
  std::function<void()> on_request_;
#ifndef _WIN32
  void _run();
  std::atomic<bool> ending_{false};
  std::thread thread_;
#endif
};

}  // namespace deskmora
