#include "tools/agent_sim/launcher/sim_process.h"

#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "lan_protocol/json_reader.h"

namespace agent_sim {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string SimProcess::binary() { return DESKMORA_AGENT_SIM_PATH; }

SimProcess::SimProcess(std::vector<std::string> args, double run_seconds, double ready_timeout) {
  char pattern[] = "/tmp/deskmora-sim-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  dir_ = pattern;
  log_path_ = dir_ + "/requests.jsonl";
  control_path_ = dir_ + "/control";
  std::string ready_path = dir_ + "/ready.json";
  std::string stderr_path = dir_ + "/stderr.txt";
  args.insert(args.begin(), binary());
  args.insert(args.end(), {"--log", log_path_, "--control", control_path_, "--ready-file", ready_path,
                           "--run-seconds", std::to_string(run_seconds)});

  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    int fd = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) ::dup2(fd, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  double deadline = now_seconds() + ready_timeout;
  while (now_seconds() < deadline) {
    if (std::filesystem::exists(ready_path)) {
      if (auto o = lan_protocol::read_json_object(read_file(ready_path))) {
        ready_ = std::move(*o);
        return;
      }
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("deskmora-agent-sim exited early: " + read_file(stderr_path));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop();
  throw std::runtime_error("deskmora-agent-sim did not get ready: " + read_file(stderr_path));
}

SimProcess::~SimProcess() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

int SimProcess::discovery_port() const {
  const lan_protocol::Value* port = ready_.find("discovery_port");
  if (port == nullptr || !port->is_integer()) throw std::runtime_error("the ready file names no discovery port");
  return static_cast<int>(port->as_integer().clamp(0, 65535));
}

int SimProcess::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  double deadline = now_seconds() + 15;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (now_seconds() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool SimProcess::control(const std::string& command, double timeout) {
  std::size_t before = 0;
  for (const auto& e : log_entries()) {
    const auto* kind = e.find("kind");
    if (kind != nullptr && kind->is_string() && kind->as_string() == "control") ++before;
  }
  {
    std::ofstream fifo(control_path_);
    fifo << command << '\n';
  }
  double deadline = now_seconds() + timeout;
  while (now_seconds() < deadline) {
    std::size_t seen = 0;
    for (const auto& e : log_entries()) {
      const auto* kind = e.find("kind");
      if (kind == nullptr || !kind->is_string() || kind->as_string() != "control") continue;
      if (++seen > before) {
        const auto* ok = e.find("ok");
        return ok != nullptr && ok->is_boolean() && ok->as_boolean();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::vector<lan_protocol::Object> SimProcess::log_entries() const {
  std::vector<lan_protocol::Object> out;
  std::istringstream lines(read_file(log_path_));
  std::string line;
  while (std::getline(lines, line)) {
    if (auto o = lan_protocol::read_json_object(line)) out.push_back(std::move(*o));
  }
  return out;
}

bool inside_private_namespace() {
  const char* flag = std::getenv("DESKMORA_IN_NETNS");
  if (flag == nullptr || std::string(flag) != "1") return false;
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) return false;
  bool loopback_only = true;
  for (auto* n = names; n->if_index != 0 && n->if_name != nullptr; ++n) {
    if (std::string(n->if_name) != "lo") loopback_only = false;
  }
  if_freenameindex(names);
  return loopback_only;
}

}  // namespace agent_sim
