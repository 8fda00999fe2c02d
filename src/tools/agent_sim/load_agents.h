// Load and fault agents beside the classroom, for soak and stress runs:
//  - a flood: one host answering every discovery request for N devices
//    (signed, each its own port; nothing listens on those ports);
//  - a trickle: one host holding the key that announces N devices and
//    trickles every screen reply one byte at a time, each gap under the
//    console's per-wait time-out;
//  - padded screens: every picture made exactly N bytes long with padding
//    segments, a valid JPEG with its end marker last.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/agent_sim/classroom.h"

namespace agent_sim {

// The flood's and the trickle's devices: computers with no HTTP endpoint of
// their own, numbered after the classroom's.
Classroom build_flood(const SimOptions& options, const std::atomic<bool>& stopping);
Classroom build_trickle(const SimOptions& options, const std::atomic<bool>& stopping);

// `jpeg` grown to `size` bytes by APP15 segments after its start marker;
// unchanged when it is already as long.
std::string padded_jpeg(std::string jpeg, std::size_t size);

// Serves the trickle's devices: one thread polling their listening sockets
// and connections; each request is read to its blank line, then answered
// with a JPEG's headers (Content-Length of 1 MiB) and one byte every
// `interval` seconds until the console hangs up or the server stops.
class TrickleServer {
 public:
  TrickleServer(const Classroom& computers, double interval);
  ~TrickleServer();
  TrickleServer(const TrickleServer&) = delete;
  TrickleServer& operator=(const TrickleServer&) = delete;

  void start();
  void stop();

 private:
  void run();

  std::vector<int> listeners_;
  double interval_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace agent_sim
