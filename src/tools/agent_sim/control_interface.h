// The control interface: a FIFO (--control FILE) that tests and the demo
// write commands to while the classroom runs, one per line:
//   away SPEC | back SPEC              take agents away / bring them back
//   consent SPEC grant|deny|no-token|wait:S|default
//   misbehave SPEC none|stall|slow-body|oversize-screen|png-screen|error-message|error-plain|slow-events|
//                 hang-command|sluggish-events
//   login SPEC NAME... | logout SPEC
//   quit
// SPEC is "all", a number N, a range N-M (1-based) or an agent's address.
// Every command is answered by a "control" line in the request log.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/agent_sim/classroom.h"
#include "agent/request_log.h"

namespace agent_sim {

// Carries out one command line; returns an empty text on success or the
// reason it was refused. `quit` is called for "quit".
std::string run_control_command(const std::string& line, const Classroom& agents,
                                const std::function<void()>& quit);

class ControlInterface {
 public:
  // Creates the FIFO when it doesn't exist. Throws std::runtime_error.
  ControlInterface(std::string path, const Classroom& agents, agent::RequestLog& log,
                   std::function<void()> quit);
  ~ControlInterface();
  void start();
  void stop();

 private:
  void run();

  std::string path_;
  const Classroom& agents_;
  agent::RequestLog& log_;
  std::function<void()> quit_;
  int fd_ = -1;
  bool created_ = false;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace agent_sim
