// bench_closing: the console binary ended while its work is under way, timed
// from outside the process against a simulated classroom.
//   - batch: every computer holds its "ปลดล็อก" (hang-command, 30 s), the
//     main window is closed --close-after seconds into the batch: the command
//     requests that arrived after the close (the simulator logs when each
//     arrived), how long the process lived after it, and the activity log's
//     line for the batch;
//   - signal: a remote-control session held on one computer, then SIGTERM:
//     whether the stop arrived, when, and how long the process lived after
//     the signal.
// Sends discovery broadcasts, so it runs only inside scripts/netns-run, under
// Xvfb. Each run is bounded: the console is killed 20 s after the close.
//   bench_closing [--count N] [--close-after S] [--runs R] [--signal]
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_console.h"
#include "console/config/teacher_config.h"
#include "e2e/monitoring/console_child.h"
#include "lan_protocol/clock.h"
#include "lan_protocol/json_reader.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lan_protocol::Object;

constexpr const char* KEY = "bench closing classroom key";

std::string text(const Object& o, const char* key) {
  const lan_protocol::Value* v = o.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

double real(const Object& o, const char* key) {
  const lan_protocol::Value* v = o.find(key);
  return v != nullptr && v->is_real() ? v->as_real() : -1;
}

std::vector<Object> requests_to(const agent_sim::SimProcess& sim, const std::string& target_prefix) {
  std::vector<Object> found;
  for (const Object& line : sim.log_entries()) {
    if (text(line, "kind") == "http" && text(line, "target").rfind(target_prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

std::vector<Object> activity_log(const std::filesystem::path& data_dir) {
  std::vector<Object> lines;
  std::istringstream in(e2e::read_file(data_dir / "activity-log.jsonl"));
  for (std::string line; std::getline(in, line);) {
    if (std::optional<Object> entry = lan_protocol::read_json_object(line)) lines.push_back(std::move(*entry));
  }
  return lines;
}

const Object* last_entry(const std::vector<Object>& log, const std::string& action, const std::string& result = {}) {
  const Object* found = nullptr;
  for (const Object& entry : log) {
    if (text(entry, "action") == action && (result.empty() || text(entry, "result") == result)) found = &entry;
  }
  return found;
}

// The first `code_points` of UTF-8 `s` on one line ("|" for its line ends),
// "…" after when it was longer.
std::string head(std::string s, std::size_t code_points) {
  std::replace(s.begin(), s.end(), '\n', '|');
  std::size_t i = 0;
  for (std::size_t n = 0; i < s.size() && n < code_points; ++n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return i < s.size() ? s.substr(0, i) + "…" : s;
}

bool wait_online(e2e::ConsoleWatcher& watcher, int online, std::chrono::seconds timeout) {
  const std::string wanted = "ออนไลน์ " + std::to_string(online) + " เครื่อง";
  for (const auto started = Clock::now(); Clock::now() - started < timeout;) {
    std::optional<e2e::ConsoleView> view = watcher.look();
    if (view && view->summary.rfind(wanted, 0) == 0) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// A data directory (for LOCALAPPDATA) of its own, removed when it goes.
struct DataRoot {
  DataRoot(const std::string& hash, int discovery_port) {
    std::string pattern = (std::filesystem::temp_directory_path() / "deskmora-bench-closing-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    deskmora::TeacherConfig config;
    config.access_key_hash = hash;
    config.discovery_port = discovery_port;
    deskmora::save_config(config, data_dir());
  }
  ~DataRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::filesystem::path data_dir() const { return root / "QuorvaneDeskmora"; }
  std::filesystem::path root;
};

int batch_run(int count, double close_after) {
  const std::string hash = lan_protocol::hex_lower(lan_protocol::sha256(KEY));
  agent_sim::SimProcess sim({"--key-hash", hash, "--count", std::to_string(count), "--base-address", "127.0.74.1",
                             "--discovery-port", "0", "--control-port", "47991", "--stall-seconds", "30"},
                            150);
  if (!sim.control("misbehave all hang-command")) {
    std::fprintf(stderr, "bench_closing: the simulator refused hang-command\n");
    return 1;
  }
  DataRoot data(hash, sim.discovery_port());
  e2e::ConsoleWatcher watcher;
  e2e::Child console({e2e::console_binary()}, data.root.string(), (data.root / "console.err").string(),
                     {e2e::ALLOW_SEND});
  watcher.watch(console.pid());
  if (!wait_online(watcher, count, 60s)) {
    std::fprintf(stderr, "bench_closing: the console never counted %d online\n", count);
    return 1;
  }
  if (!watcher.run(".actions.unlock invoke")) {
    std::fprintf(stderr, "bench_closing: no \"ปลดล็อก\" button\n");
    return 1;
  }
  const auto batch_started = Clock::now();
  std::this_thread::sleep_until(batch_started + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(close_after)));
  const double closed_wall = lan_protocol::system_wall_seconds();
  const auto closed = Clock::now();
  watcher.run_async("eval [wm protocol . WM_DELETE_WINDOW]");
  const int status = console.wait_exit(20s);
  const double lived = std::chrono::duration<double>(Clock::now() - closed).count();
  sim.stop();  // ends the held requests, so each is logged

  std::size_t after = 0, late = 0;
  double last_after = 0;
  const std::vector<Object> commands = requests_to(sim, "/api/command");
  for (const Object& request : commands) {
    const double received = real(request, "received");
    if (received <= closed_wall) continue;
    ++after;
    late += received > closed_wall + 0.5 ? 1 : 0;
    last_after = std::max(last_after, received - closed_wall);
  }
  std::printf("%d computers holding the command, closed %.1f s into the batch\n", count, close_after);
  std::printf("  command requests: %zu in all, %zu arrived before the close, %zu after it (%zu more than 0.5 s "
              "after; the last %.3f s after)\n",
              commands.size(), commands.size() - after, after, late, last_after);
  std::printf("  the process ended %.2f s after the close, status %d%s\n", lived, status,
              status == -1 ? " (still running at 20 s: killed)" : "");
  const std::vector<Object> log = activity_log(data.data_dir());
  const Object* unlock = last_entry(log, "unlock");
  if (unlock == nullptr) {
    std::printf("  activity log: no line for the batch\n");
  } else {
    std::printf("  activity log: result \"%s\", details (%zu bytes) \"%s\"\n", text(*unlock, "result").c_str(),
                text(*unlock, "details").size(), head(text(*unlock, "details"), 1000).c_str());
  }
  return status == 0 ? 0 : 1;
}

int signal_run() {
  const std::string hash = lan_protocol::hex_lower(lan_protocol::sha256(KEY));
  agent_sim::SimProcess sim({"--key-hash", hash, "--count", "1", "--base-address", "127.0.75.1", "--discovery-port",
                             "0", "--control-port", "47993", "--consent", "grant"},
                            120);
  DataRoot data(hash, sim.discovery_port());
  e2e::ConsoleWatcher watcher;
  e2e::Child console({e2e::console_binary()}, data.root.string(), (data.root / "console.err").string(),
                     {e2e::ALLOW_SEND});
  watcher.watch(console.pid());
  if (!wait_online(watcher, 1, 60s)) {
    std::fprintf(stderr, "bench_closing: the console never counted the computer online\n");
    return 1;
  }
  // The computer's live view, then "ขอควบคุม": the student grants it.
  watcher.run(
      "[lindex [lsearch -all -inline [winfo children .cards.view.content] *.content.card*] 0].buttons.live invoke");
  watcher.run("[lindex [lsearch -all -inline [winfo children .] .liveview*] 0].header.request invoke");
  const auto asked = Clock::now();
  while (last_entry(activity_log(data.data_dir()), "remote_control", "approved") == nullptr &&
         Clock::now() - asked < 20s) {
    std::this_thread::sleep_for(50ms);
  }
  if (last_entry(activity_log(data.data_dir()), "remote_control", "approved") == nullptr) {
    std::fprintf(stderr, "bench_closing: control was never granted\n");
    return 1;
  }
  const double signalled_wall = lan_protocol::system_wall_seconds();
  const auto signalled = Clock::now();
  kill(console.pid(), SIGTERM);
  const int status = console.wait_exit(20s);
  const double lived = std::chrono::duration<double>(Clock::now() - signalled).count();
  sim.stop();
  const std::vector<Object> stops = requests_to(sim, "/api/remote/stop");
  std::printf("SIGTERM while holding a remote-control session\n");
  if (stops.empty()) {
    std::printf("  stop requests: none arrived\n");
  } else {
    std::printf("  stop requests: %zu, the first %.3f s after the signal\n", stops.size(),
                real(stops.front(), "received") - signalled_wall);
  }
  std::printf("  the process ended %.2f s after the signal, status %d\n", lived, status);
  std::printf("  activity log \"stopped\" entry: %s\n",
              last_entry(activity_log(data.data_dir()), "remote_control", "stopped") != nullptr ? "yes" : "no");
  return status == 0 && !stops.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 250;
  double close_after = 1.5;
  int runs = 1;
  bool by_signal = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--signal") by_signal = true;
    if (i + 1 >= argc) continue;
    if (a == "--count") count = std::clamp(std::atoi(argv[i + 1]), 1, 250);
    if (a == "--close-after") close_after = std::clamp(std::atof(argv[i + 1]), 0.0, 60.0);
    if (a == "--runs") runs = std::clamp(std::atoi(argv[i + 1]), 1, 10);
  }
  if (const std::string why = bench::cannot_run("bench_closing"); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }
  Tcl_FindExecutable(argv[0]);
  // The watcher's own interpreter reads the console over send.
  ::setenv("DESKMORA_TEST_ALLOW_SEND", "1", 1);
  int status = 0;
  for (int run = 0; run < runs; ++run) {
    try {
      status |= by_signal ? signal_run() : batch_run(count, close_after);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "bench_closing: %s\n", error.what());
      return 1;
    }
  }
  return status;
}
