// The real deskmora-agent as a child process of a test: a configuration of
// its own (key, ports, a power command that writes a file), started with
// --foreground on the test's X server, or as the system service with its
// session socket in the test's folder (its session helper started apart),
// stopped with SIGTERM.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/model/device_record.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_reader.h"
#include "support/temp_dir.h"

extern char** environ;

namespace agent_e2e {

inline std::string key_hash(const std::string& key) { return lan_protocol::hex_lower(lan_protocol::sha256(key)); }

// How the agent runs: one process, or the service (with the least uid of
// the helpers it takes) waiting for a helper.
struct AgentMode {
  bool service = false;
  long least_session_uid = 1000;
};

class AgentProcess {
 public:
  AgentProcess(const std::string& hash, int control_port, int discovery_port, AgentMode mode = {}) : hash_(hash) {
    const std::string config = (dir_.root() / "config.json").string();
    power_file_ = (dir_.root() / "power.txt").string();
    ready_ = (dir_.root() / "ready.json").string();
    const std::string agent = std::string(DESKMORA_BUILD_DIR) + "/deskmora-agent";
    run({agent, "--write-agent-config", "--config", config, "--access-key-hash", hash, "--school", "โรงเรียนทดสอบ",
         "--room", "ห้อง 3", "--computer-name", "LAB-X11", "--control-port", std::to_string(control_port)});
    // The power commands write what they were instead of ending the machine;
    // the discovery port is the test's own.
    std::ifstream in(config);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    auto replace = [&](const std::string& from, const std::string& to) {
      const std::size_t at = s.find(from);
      if (at == std::string::npos) throw std::runtime_error("config lacks " + from);
      s.replace(at, from.size(), to);
    };
    replace("\"systemctl reboot\"", "\"echo restart >> " + power_file_ + "\"");
    replace("\"systemctl poweroff\"", "\"echo shutdown >> " + power_file_ + "\"");
    replace("\"discovery_port\": 47831", "\"discovery_port\": " + std::to_string(discovery_port));
    replace("\"least_session_uid\": 1000", "\"least_session_uid\": " + std::to_string(mode.least_session_uid));
    std::ofstream(config, std::ios::trunc) << s;
    socket_ = (dir_.root() / "session.sock").string();
    log_ = (dir_.root() / "stderr.txt").string();
    std::vector<std::string> args{agent, "--config", config, "--ready-file", ready_};
    if (mode.service) {
      args.insert(args.end(), {"--session-socket", socket_});
    } else {
      args.push_back("--foreground");
    }
    // The service's words are read by the test; the one process's go to its stderr.
    pid_ = spawn(args, mode.service ? log_ : std::string());
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(ready_)) {
      if (std::chrono::steady_clock::now() > give_up) throw std::runtime_error("deskmora-agent did not come up");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream ready(ready_);
    std::stringstream bytes;
    bytes << ready.rdbuf();
    description_ = lan_protocol::read_json_object(bytes.str())->find("device")->as_object();
  }
  ~AgentProcess() {
    stop(helper_);
    stop(pid_);
  }

  // The service's session helper on this test's display, as the student's
  // session starts it; stopped with the agent or by stop_helper().
  void start_helper() { helper_ = spawn({std::string(DESKMORA_BUILD_DIR) + "/deskmora-agent", "--session-helper",
                                         "--session-socket", socket_}, (dir_.root() / "helper.txt").string()); }
  void stop_helper() {
    stop(helper_);
    helper_ = -1;
  }
  // What the agent wrote to stderr so far.
  std::string log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  AgentProcess(const AgentProcess&) = delete;
  AgentProcess& operator=(const AgentProcess&) = delete;

  deskmora::DeviceRecord record() const {
    return deskmora::DeviceRecord::from_payload("127.0.0.1", description_, deskmora::monotonic_seconds());
  }
  const lan_protocol::Object& description() const { return description_; }
  // What the power commands wrote so far.
  std::string power_written() const {
    std::ifstream in(power_file_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Runs a program to its end; its exit status.
  // Starts a program with its stderr in `log` (empty: the test's); its pid.
  static pid_t spawn(std::vector<std::string> args, const std::string& log) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    if (!log.empty()) posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
  }
  static void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }

  static int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string hash_;
  deskmora::testing::TempDir dir_;
  std::string power_file_, ready_, socket_, log_;
  pid_t pid_ = -1, helper_ = -1;
  lan_protocol::Object description_;
};

}  // namespace agent_e2e
