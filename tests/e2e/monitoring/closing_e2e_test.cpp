// The real console closed while its work is under way, against simulated
// computers in a private network namespace under Xvfb: closed during a
// batch to computers that hold the command, and ended by the signals of a
// session's end while it holds a remote-control session. Measured on the
// simulator's request log (when each request arrived) and the activity log.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "console/app/classroom/batch_runner.h"
#include "console_process.h"
#include "lan_protocol/clock.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_reader.h"
#include "support/test_ports.h"
#include "tools/agent_sim/launcher/sim_process.h"

namespace {

using namespace std::chrono_literals;
using e2e::ALLOW_SEND;
using e2e::Child;
using e2e::Clock;
using e2e::console_binary;
using e2e::ConsoleWatcher;
using e2e::read_file;
using lan_protocol::Object;

constexpr const char* KEY = "closing e2e classroom key";
// Whatever the agents do, the process is gone this long after the close.
constexpr double EXIT_BOUND_SECONDS = 2.0;

std::string string_member(const Object& o, const char* key) {
  const auto* v = o.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

double real_member(const Object& o, const char* key) {
  const auto* v = o.find(key);
  if (v == nullptr) return -1;
  if (v->is_real()) return v->as_real();
  return v->is_integer() ? static_cast<double>(v->as_integer().clamp(-1, 1LL << 40)) : -1;
}

// The simulator's "http" lines for `target_prefix`.
std::vector<Object> requests_to(const std::vector<Object>& entries, const std::string& target_prefix) {
  std::vector<Object> found;
  for (const Object& line : entries) {
    if (string_member(line, "kind") == "http" && string_member(line, "target").rfind(target_prefix, 0) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

std::vector<Object> activity_log(const std::string& data_root) {
  std::vector<Object> lines;
  std::istringstream text(read_file(std::filesystem::path(data_root) / "QuorvaneDeskmora" / "activity-log.jsonl"));
  for (std::string line; std::getline(text, line);) {
    if (std::optional<Object> entry = lan_protocol::read_json_object(line)) lines.push_back(std::move(*entry));
  }
  return lines;
}

const Object* last_entry(const std::vector<Object>& log, const std::string& action, const std::string& result = {}) {
  const Object* found = nullptr;
  for (const Object& entry : log) {
    if (string_member(entry, "action") == action && (result.empty() || string_member(entry, "result") == result)) {
      found = &entry;
    }
  }
  return found;
}

// Waits (bounded) until the console's summary line counts `online` computers.
bool wait_online(ConsoleWatcher& watcher, int online, std::chrono::seconds timeout) {
  const std::string wanted = "ออนไลน์ " + std::to_string(online) + " เครื่อง";
  for (const auto started = Clock::now(); Clock::now() - started < timeout;) {
    std::optional<e2e::ConsoleView> view = watcher.look();
    if (view && view->summary.rfind(wanted, 0) == 0) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

class ClosingTest : public e2e::ConsoleProcessTest {};

struct BatchCloseCase {
  const char* name;
  int computers;
  const char* holding;  // the simulator's SPEC of the computers that hold the command
  int holding_count;
  const char* result_word;  // the batch's word in the activity log
  const char* base_address;  // of its own, so the rows may run side by side
};

void PrintTo(const BatchCloseCase& row, std::ostream* out) { *out << row.name; }

class BatchCloseTest : public ClosingTest, public ::testing::WithParamInterface<BatchCloseCase> {};

TEST_P(BatchCloseTest, ClosingDuringABatchSendsNothingMoreEndsWithinTwoSecondsAndLogsNoFalseSuccess) {
  const BatchCloseCase& row = GetParam();
  const std::string hash = lan_protocol::hex_lower(lan_protocol::sha256(KEY));
  // Each holds a command for 30 s, far past the console's own 3 s.
  agent_sim::SimProcess sim({"--key-hash", hash, "--count", std::to_string(row.computers), "--base-address",
                             row.base_address, "--discovery-port", "0", "--control-port", std::to_string(deskmora::testing::test_port(962)), "--stall-seconds",
                             "30"},
                            170);
  ASSERT_TRUE(sim.control(std::string("misbehave ") + row.holding + " hang-command"));
  const std::string data_root = prepare_data(hash, sim.discovery_port());

  ConsoleWatcher watcher;
  Child console({console_binary()}, data_root, (work_ / "console.err").string(), {ALLOW_SEND});
  ASSERT_GT(console.pid(), 0);
  watcher.watch(console.pid());
  ASSERT_TRUE(wait_online(watcher, row.computers, 60s)) << read_file(work_ / "console.err");

  // "ปลดล็อก" to the whole room (nothing is selected); the computers that
  // answer do so at once.
  ASSERT_TRUE(watcher.run(".actions.unlock invoke").has_value());
  const auto batch_started = Clock::now();
  const std::size_t answering = static_cast<std::size_t>(row.computers - row.holding_count);
  while (requests_to(sim.log_entries(), "/api/command").size() < answering && Clock::now() - batch_started < 20s) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_GE(requests_to(sim.log_entries(), "/api/command").size(), answering);
  // The teacher closes the window 1.5 s into the batch.
  std::this_thread::sleep_until(batch_started + 1500ms);
  const double closed_wall = lan_protocol::system_wall_seconds();
  const auto closed = Clock::now();
  ASSERT_TRUE(watcher.run_async("eval [wm protocol . WM_DELETE_WINDOW]"));
  const int status = console.wait_exit(20s);
  const double lived = std::chrono::duration<double>(Clock::now() - closed).count();
  // Stopping the simulator ends the held requests, so each is logged.
  sim.stop();

  std::size_t after_close = 0, late = 0;
  const std::vector<Object> commands = requests_to(sim.log_entries(), "/api/command");
  for (const Object& request : commands) {
    const double received = real_member(request, "received");
    if (received > closed_wall) ++after_close;
    // The close takes a moment to arrive over send.
    if (received > closed_wall + 0.5) ++late;
  }
  std::printf("%s: %zu command requests in all, %zu arrived after the close (%zu more than 0.5 s after); the "
              "console ended %.2f s after the close with status %d\n",
              row.name, commands.size(), after_close, late, lived, status);
  EXPECT_EQ(status, 0) << read_file(work_ / "console.err");
  EXPECT_LT(lived, EXIT_BOUND_SECONDS);
  EXPECT_EQ(late, 0u) << "requests sent after the window closed";

  const std::vector<Object> log = activity_log(data_root);
  const Object* unlock = last_entry(log, "unlock");
  ASSERT_NE(unlock, nullptr) << "the cut batch has no line in the activity log";
  EXPECT_EQ(string_member(*unlock, "result"), row.result_word);
  EXPECT_NE(string_member(*unlock, "details").find(deskmora::CONSOLE_CLOSED_TEXT), std::string::npos)
      << string_member(*unlock, "details");
}

INSTANTIATE_TEST_SUITE_P(Rows, BatchCloseTest,
                         ::testing::Values(BatchCloseCase{"TenComputersOneHolding", 10, "1", 1, "partial", "127.0.60.1"},
                                           BatchCloseCase{"WholeRoomOf250AllHolding", 250, "all", 250, "failed",
                                                          "127.0.62.1"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct SignalCase {
  const char* name;
  int signal;
  const char* base_address;
};

void PrintTo(const SignalCase& row, std::ostream* out) { *out << row.name; }

class SignalCloseTest : public ClosingTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalCloseTest, ASessionsEndSignalReleasesRemoteControlLogsItAndEndsTheConsoleCleanly) {
  const SignalCase& row = GetParam();
  const std::string hash = lan_protocol::hex_lower(lan_protocol::sha256(KEY));
  agent_sim::SimProcess sim({"--key-hash", hash, "--count", "1", "--base-address", row.base_address, "--discovery-port",
                             "0", "--control-port", std::to_string(deskmora::testing::test_port(963)), "--consent", "grant"},
                            120);
  const std::string data_root = prepare_data(hash, sim.discovery_port());

  ConsoleWatcher watcher;
  Child console({console_binary()}, data_root, (work_ / "console.err").string(), {ALLOW_SEND});
  ASSERT_GT(console.pid(), 0);
  watcher.watch(console.pid());
  ASSERT_TRUE(wait_online(watcher, 1, 60s)) << read_file(work_ / "console.err");

  // The live view of the one computer, then "ขอควบคุม": the student grants it.
  ASSERT_TRUE(watcher.run("[lindex [lsearch -all -inline [winfo children .cards.view.content] *.content.card*] 0].buttons.live invoke").has_value());
  ASSERT_TRUE(watcher.run("[lindex [lsearch -all -inline [winfo children .] .liveview*] 0].header.request invoke")
                  .has_value());
  const auto asked = Clock::now();
  while (last_entry(activity_log(data_root), "remote_control", "approved") == nullptr && Clock::now() - asked < 20s) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(last_entry(activity_log(data_root), "remote_control", "approved"), nullptr)
      << read_file(work_ / "console.err");

  const auto signalled = Clock::now();
  ASSERT_EQ(kill(console.pid(), row.signal), 0);
  const int status = console.wait_exit(20s);
  const double lived = std::chrono::duration<double>(Clock::now() - signalled).count();
  sim.stop();
  std::printf("%s: the console ended %.2f s after the signal with status %d\n", row.name, lived, status);
  EXPECT_EQ(status, 0) << read_file(work_ / "console.err");
  EXPECT_LT(lived, EXIT_BOUND_SECONDS);
  EXPECT_EQ(requests_to(sim.log_entries(), "/api/remote/stop").size(), 1u) << "the session was not released";
  EXPECT_NE(last_entry(activity_log(data_root), "remote_control", "stopped"), nullptr)
      << "no \"stopped\" entry in the activity log";
}

INSTANTIATE_TEST_SUITE_P(Rows, SignalCloseTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM, "127.0.61.1"},
                                           SignalCase{"SIGINT", SIGINT, "127.0.63.1"},
                                           SignalCase{"SIGHUP", SIGHUP, "127.0.64.1"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
