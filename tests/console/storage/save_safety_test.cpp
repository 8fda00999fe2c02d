// Saves that fail half-way, and saves killed at random moments: classroom.json
// must always hold one whole saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "console/platform/line_end.h"
#include "console/storage/classroom_store.h"
#include "console/storage/store_json.h"
#include "crash_child_state.h"
#include "lan_protocol/json_reader.h"
#include "storage_test_support.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace deskmora {
namespace {

namespace lp = lan_protocol;
namespace fs = std::filesystem;
using storage_test::FailingOps;
using storage_test::FaultAt;
using storage_test::make_device;
using storage_test::remembered_name;
using storage_test::read_file;
using storage_test::ScratchDir;

struct FaultCase {
  const char* description;
  FaultAt fault;
  // Bytes written before the failure, as a share of the document: -1 for
  // none of it, else numerator / 4 of the size minus one byte.
  int quarter;
};

void PrintTo(const FaultCase& row, std::ostream* out) { *out << row.description; }

class HalfWayFailure : public ::testing::TestWithParam<FaultCase> {};

TEST_P(HalfWayFailure, KeepsTheFileAndTheNextSaveWritesTheChange) {
  ScratchDir dir;
  auto ops = std::make_shared<FailingOps>();
  StoreOptions options;
  options.file_ops = ops;
  ClassroomStore store(dir.path(), options);
  store.save_layout("a|b", 3, 3, {{"0", "first"}});
  const std::string before = read_file(store.path());

  ops->fault = GetParam().fault;
  if (GetParam().quarter >= 0) {
    // The size of the text the failing save writes, from a twin store.
    TextMap seats{{"0", "second"}, {"8", "x"}};
    ClassroomStore probe(dir.path() / "probe");
    probe.save_layout("a|b", 3, 3, {{"0", "first"}});
    probe.save_layout("a|b", 4, 4, seats);
    const std::size_t size = read_file(probe.path()).size();
    ops->byte_budget = GetParam().quarter * (size - 1) / 4;
  }
  EXPECT_THROW(store.save_layout("a|b", 4, 4, {{"0", "second"}, {"8", "x"}}), fs::filesystem_error);
  EXPECT_EQ(read_file(store.path()), before);
  EXPECT_EQ(store.get_layout("a|b"), (Layout{4, 4, {{"0", "second"}, {"8", "x"}}}));

  // A later save that succeeds writes the change it could not write, with
  // its own change.
  ops->fault = FaultAt::none;
  store.remember_devices(std::vector{make_device({.computer_name = "PC", .device_id = "d"})});
  ClassroomStore reread(dir.path());
  EXPECT_EQ(reread.get_layout("a|b"), (Layout{4, 4, {{"0", "second"}, {"8", "x"}}}));
  EXPECT_EQ(remembered_name(reread, "d"), "PC");
  EXPECT_EQ(read_file(store.path()), document_text(store.data(), LINE_END));
}

INSTANTIATE_TEST_SUITE_P(Faults, HalfWayFailure,
                         ::testing::Values(FaultCase{"open", FaultAt::open, -1},
                                         FaultCase{"write_nothing", FaultAt::write_after_bytes, 0},
                                         FaultCase{"write_a_quarter", FaultAt::write_after_bytes, 1},
                                         FaultCase{"write_half", FaultAt::write_after_bytes, 2},
                                         FaultCase{"write_all_but_one_byte", FaultAt::write_after_bytes, 4},
                                         FaultCase{"flush_to_disk", FaultAt::sync, -1},
                                         FaultCase{"close", FaultAt::close, -1},
                                         FaultCase{"rename", FaultAt::rename, -1}),
                         [](const auto& p) { return std::string(p.param.description); });

// The next round often brings the same computers: what the failed save could
// not write must not wait for a change that may never come.
TEST(SaveFailure, TheNextWriteRetriesEvenWithNothingNew) {
  ScratchDir dir;
  auto ops = std::make_shared<FailingOps>();
  StoreOptions options;
  options.file_ops = ops;
  ClassroomStore store(dir.path(), options);
  const std::vector devices{make_device({.computer_name = "PC", .device_id = "d"})};

  ops->fault = FaultAt::open;
  EXPECT_THROW(store.remember_devices(devices), fs::filesystem_error);
  ops->fault = FaultAt::none;
  store.remember_devices(devices);
  EXPECT_EQ(remembered_name(ClassroomStore(dir.path()), "d"), "PC");

  ops->fault = FaultAt::open;
  EXPECT_THROW(store.save_layout("a|b", 3, 3, {{"0", "d"}}), fs::filesystem_error);
  ops->fault = FaultAt::none;
  store.record_attendance({});
  EXPECT_EQ(ClassroomStore(dir.path()).get_layout("a|b"), (Layout{3, 3, {{"0", "d"}}}));
}

// A real failure of the operating system, not an injected one: the
// temporary name is taken by a directory, which even root can't open for
// writing.
TEST(SaveFailure, TemporaryNameTakenByADirectory) {
  ScratchDir dir;
  ClassroomStore store(dir.path());
  store.save_layout("a|b", 2, 2, {});
  const std::string before = read_file(store.path());
  fs::create_directories(dir.path() / CLASSROOM_TEMP_NAME / "inside");
  EXPECT_THROW(store.save_layout("a|b", 3, 3, {}), fs::filesystem_error);
  EXPECT_EQ(read_file(store.path()), before);
  fs::remove_all(dir.path() / CLASSROOM_TEMP_NAME);
  store.save();
  EXPECT_EQ(ClassroomStore(dir.path()).get_layout("a|b").rows, 3);
}

TEST(Save, LeavesNoTemporaryFileBehind) {
  ScratchDir dir;
  ClassroomStore store(dir.path());
  store.save();
  EXPECT_TRUE(fs::exists(store.path()));
  EXPECT_FALSE(fs::exists(dir.path() / CLASSROOM_TEMP_NAME));
}

#ifndef _WIN32

struct Child {
  pid_t pid = -1;
  int ready_fd = -1;  // the child's standard output
};

Child spawn_child(const fs::path& dir, std::int64_t first_state) {
  const std::string program = std::string(DESKMORA_BUILD_DIR) + "/storage_crash_child";
  const std::string directory = dir.string();
  const std::string state = std::to_string(first_state);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(directory.c_str()),
                  const_cast<char*>(state.c_str()), nullptr};
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  Child child;
  const int rc = posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return {};
  }
  child.ready_fd = fds[0];
  return child;
}

// The number in seat 0 of the saved layout, or -1 when there is none.
std::int64_t state_number(const lp::Object& document) {
  const lp::Value* layouts = document.find("layouts");
  if (!layouts || !layouts->is_object()) return -1;
  const lp::Value* room = layouts->as_object().find(storage_test::CRASH_ROOM);
  if (!room || !room->is_object()) return -1;
  const lp::Value* seats = room->as_object().find("seats");
  if (!seats || !seats->is_object()) return -1;
  const lp::Value* seat = seats->as_object().find("0");
  if (!seat || !seat->is_string() || seat->as_string().rfind("state-", 0) != 0) return -1;
  return std::stoll(seat->as_string().substr(6));
}

TEST(CrashSafety, KilledSavesLeaveOneWholeSavedState) {
  ScratchDir dir;
  ScratchDir model_dir;
  // State 0 exists before the first child starts.
  ClassroomStore model(model_dir.path());
  model.remember_devices(storage_test::crash_devices());
  {
    ClassroomStore seed(dir.path());
    seed.remember_devices(storage_test::crash_devices());
    storage_test::save_crash_state(seed, 0);
  }

  // Kills fall within a few saves' time, however fast this build saves (a
  // sanitizer's build takes several times as long).
  const auto timed_from = std::chrono::steady_clock::now();
  storage_test::save_crash_state(model, 0);
  const auto save_time =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - timed_from);
  const auto kill_window = std::max<std::int64_t>(8000, 4 * save_time.count());

  std::mt19937 random(4711);
  std::int64_t last = 0;
  int advanced = 0;
  for (int round = 0; round < 200; ++round) {
    const Child child = spawn_child(dir.path(), last + 1);
    ASSERT_GT(child.pid, 0) << "could not start the child";
    // Wait until it is about to save, however slowly it starts, then kill it
    // at a random moment of its saving.
    char ready = 0;
    const ssize_t got = read(child.ready_fd, &ready, 1);
    close(child.ready_fd);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % kill_window));
    kill(child.pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    ASSERT_EQ(got, 1) << "the child failed before saving, status " << status;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself in round " << round << ", status " << status;

    const std::string bytes = read_file(dir.path() / CLASSROOM_FILE_NAME);
    ASSERT_FALSE(bytes.empty()) << "round " << round;
    const auto parsed = lp::read_json_object(bytes);
    ASSERT_TRUE(parsed.has_value()) << "torn file in round " << round;
    const std::int64_t k = state_number(*parsed);
    ASSERT_GE(k, last) << "round " << round;
    // Exactly the bytes of state k, as a save of it writes them.
    storage_test::save_crash_state(model, k);
    ASSERT_EQ(bytes, read_file(model.path())) << "state " << k << " in round " << round;
    if (k > last) ++advanced;
    last = k;
  }
  // The kills fell while saving: many children got at least one save done.
  EXPECT_GE(advanced, 20);
  std::printf("[ crash    ] 200 kills, %d advanced the state, last state %lld\n", advanced,
              static_cast<long long>(last));
}

#endif

}  // namespace
}  // namespace deskmora
