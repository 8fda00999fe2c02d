#include "tools/agent_sim/control_interface.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace agent_sim {

using lan_protocol::Object;
using lan_protocol::Value;

std::string run_control_command(const std::string& line, const Classroom& agents,
                                const std::function<void()>& quit) {
  std::istringstream in(line);
  std::string verb, spec;
  in >> verb;
  if (verb.empty()) return "empty command";
  if (verb == "quit") {
    quit();
    return {};
  }
  in >> spec;
  std::vector<SimulatedComputer*> chosen = select_agents(agents, spec);
  if (chosen.empty()) return "no agent matches '" + spec + "'";
  std::string rest;
  std::getline(in >> std::ws, rest);
  if (verb == "away" || verb == "back") {
    for (SimulatedComputer* a : chosen) a->desktop.with_state([&](SimState& s) { s.manual_away = verb == "away"; });
    return {};
  }
  if (verb == "consent") {
    std::optional<Consent> c;
    if (rest != "default") {
      c = parse_consent(rest);
      if (!c) return "consent must be grant, deny, no-token, wait:SECONDS or default";
    }
    for (SimulatedComputer* a : chosen) a->desktop.with_state([&](SimState& s) { s.consent = c; });
    return {};
  }
  if (verb == "misbehave") {
    auto m = parse_misbehaviour(rest);
    if (!m) return "unknown misbehaviour '" + rest + "'";
    for (SimulatedComputer* a : chosen) a->desktop.with_state([&](SimState& s) { s.misbehaviour = *m; });
    return {};
  }
  if (verb == "login") {
    if (rest.empty()) return "login needs a student name";
    for (SimulatedComputer* a : chosen) {
      a->desktop.with_state([&](SimState& s) {
        s.logged_in = true;
        s.student_name = s.student_latin = rest;
      });
    }
    return {};
  }
  if (verb == "logout") {
    for (SimulatedComputer* a : chosen) {
      a->desktop.with_state([&](SimState& s) {
        s.logged_in = false;
        s.student_name.clear();
        s.student_latin.clear();
      });
    }
    return {};
  }
  return "unknown command '" + verb + "'";
}

ControlInterface::ControlInterface(std::string path, const Classroom& agents,
                                   agent::RequestLog& log, std::function<void()> quit)
    : path_(std::move(path)), agents_(agents), log_(log), quit_(std::move(quit)) {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_ + ": " + std::strerror(errno));
    created_ = true;
  } else if (!S_ISFIFO(st.st_mode)) {
    throw std::runtime_error(path_ + " exists and is not a FIFO");
  }
  // Read and write, so the FIFO never reports end-of-file between writers.
  fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("open " + path_ + ": " + std::strerror(errno));
}

ControlInterface::~ControlInterface() {
  stop();
  if (fd_ >= 0) ::close(fd_);
  if (created_) ::unlink(path_.c_str());
}

void ControlInterface::start() { thread_ = std::thread([this] { run(); }); }

void ControlInterface::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void ControlInterface::run() {
  std::string pending;
  char buf[4096];
  while (!stopping_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) continue;
    pending.append(buf, static_cast<std::size_t>(n));
    if (pending.size() > 65536) pending.clear();
    std::size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      std::string error = run_control_command(line, agents_, quit_);
      Object entry;
      entry.append_unique("kind", Value("control"));
      entry.append_unique("command", agent::peer_text(line));
      entry.append_unique("ok", Value(error.empty()));
      if (!error.empty()) entry.append_unique("error", agent::peer_text(error));
      log_.write(std::move(entry));
    }
  }
}

}  // namespace agent_sim
