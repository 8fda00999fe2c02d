// The shared lane of the worker pool: its owners served in turn, none
// holding more than its share, the general lane never waiting behind it, and
// a shutdown that running tasks can see.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/concurrency/thread_pool.h"

namespace deskmora {
namespace {

using namespace std::chrono_literals;

// Counts what runs, holds the tasks that wait on it until opened, and lets
// the test wait for a count (bounded, so a fault fails instead of hanging).
class Board {
 public:
  void enter(const std::string& owner) {
    std::lock_guard lock(mutex_);
    const int now = ++running_[owner];
    most_[owner] = std::max(most_[owner], now);
    changed_.notify_all();
  }
  void leave(const std::string& owner) {
    std::lock_guard lock(mutex_);
    --running_[owner];
    ++finished_[owner];
    changed_.notify_all();
  }
  void hold() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait_until(const std::function<bool()>& condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, condition);
  }
  int running(const std::string& owner) { return running_[owner]; }
  int finished(const std::string& owner) { return finished_[owner]; }
  int most(const std::string& owner) { return most_[owner]; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, int> running_, finished_, most_;
  bool open_ = false;
};

TEST(SharedLane, AnOwnersShareIsTheLaneDividedAmongOwnersAtMostHalfAtLeastOne) {
  struct Case {
    std::size_t threads;
    std::size_t owners;
    std::size_t share;
  };
  const Case cases[] = {{10, 0, 5}, {10, 1, 5}, {10, 2, 5}, {10, 3, 3}, {10, 4, 2},
                        {10, 11, 1}, {1, 1, 1},  {2, 1, 1},  {8, 2, 4}};
  for (const Case& c : cases) {
    ThreadPool pool(1, "Share", c.threads);
    EXPECT_EQ(pool.fair_share(c.owners), c.share) << c.threads << " threads, " << c.owners << " owners";
  }
}

TEST(SharedLane, ASlowOwnerKeepsToItsShareWhileOthersAndTheGeneralLaneGoOn) {
  ThreadPool pool(2, "Lane", 4);
  Board board;
  // Twelve devices of one address whose transfers never end (until opened).
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(pool.submit_shared("10.0.0.66", [&] {
      board.enter("slow");
      board.hold();
      board.leave("slow");
    }));
  }
  ASSERT_TRUE(board.wait_until([&] { return board.running("slow") == 2; }));
  // Honest computers, one address each, all get through meanwhile.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(pool.submit_shared("10.0.0." + std::to_string(i + 1), [&] {
      board.enter("honest");
      board.leave("honest");
    }));
  }
  // And so does the general lane (a discovery round, a command).
  ASSERT_TRUE(pool.submit([&] {
    board.enter("general");
    board.leave("general");
  }));
  EXPECT_TRUE(board.wait_until([&] { return board.finished("honest") == 20 && board.finished("general") == 1; }));
  EXPECT_EQ(board.finished("slow"), 0);
  EXPECT_LE(board.most("slow"), 2) << "half of the lane at most";
  EXPECT_EQ(pool.running_for("10.0.0.66"), 2u);

  board.open();
  EXPECT_TRUE(board.wait_until([&] { return board.finished("slow") == 12; }));
  EXPECT_LE(board.most("slow"), 2);
}

TEST(SharedLane, WhenAnOwnerLeavesTheOthersGrowIntoItsShareAtOnce) {
  ThreadPool pool(1, "Grow", 10);
  Board board;
  Board gate_c;
  ASSERT_TRUE(pool.submit_shared("c", [&] {
    board.enter("c");
    gate_c.hold();
    board.leave("c");
  }));
  ASSERT_TRUE(board.wait_until([&] { return board.running("c") == 1; }));
  for (const char* owner : {"a", "b"}) {
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(pool.submit_shared(owner, [&board, owner] {
        board.enter(owner);
        board.hold();
        board.leave(owner);
      }));
    }
    ASSERT_TRUE(board.wait_until([&] { return board.running(owner) >= 3; }));
  }
  // Three owners share ten threads: "b", the last to come, holds three.
  ASSERT_TRUE(board.wait_until([&] { return board.running("b") == 3; }));
  // "c" leaves: two owners, five threads each. The thread "c" let go takes
  // one of the tasks that may start now, and others must wake for the rest.
  gate_c.open();
  EXPECT_TRUE(board.wait_until([&] { return board.running("a") == 5 && board.running("b") == 5; }))
      << board.running("a") << " and " << board.running("b") << " running";
  board.open();
  EXPECT_TRUE(board.wait_until([&] { return board.finished("a") == 8 && board.finished("b") == 8; }));
}

TEST(SharedLane, ATaskWakesOneThreadAndAFinishedOneNoneWhenNothingElseMayStart) {
  // An idle lane of eight: a woken thread that finds nothing to start is a
  // futex wake and two context switches spent for nothing, forty times a
  // round in a still room.
  ThreadPool pool(1, "Wake", 8);
  constexpr int TASKS = 20;
  // Every thread back in its wait, so each task meets the whole lane idle.
  auto all_waiting = [&] {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (pool.waiting_shared_threads() != 8 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    return pool.waiting_shared_threads() == 8;
  };
  ASSERT_TRUE(all_waiting());
  for (int i = 0; i < TASKS; ++i) {
    Board board;
    ASSERT_TRUE(pool.submit_shared("10.0.0.1", [&] { board.enter("done"); }));
    ASSERT_TRUE(board.wait_until([&] { return board.running("done") == 1; }));
    ASSERT_TRUE(all_waiting());
  }
  // Seven a task and seven a finish when every thread was woken; a spurious
  // wake-up of the system's own may still come now and then.
  EXPECT_LE(pool.shared_wakes_without_work(), 2u);
}

TEST(SharedLane, TasksOfOneOwnerStartInOrderAndOwnersTakeTurns) {
  // One thread: what starts next is the turn's choice alone.
  ThreadPool pool(1, "Turn", 1);
  Board board;
  std::mutex order_mutex;
  std::vector<std::string> order;
  ASSERT_TRUE(pool.submit_shared("gate", [&] { board.hold(); }));
  auto record = [&](const char* task) {
    {
      std::lock_guard lock(order_mutex);
      order.emplace_back(task);
    }
    board.enter("done");
  };
  for (const char* task : {"a1", "a2", "a3"}) {
    ASSERT_TRUE(pool.submit_shared("a", [&, task] { record(task); }));
  }
  for (const char* task : {"b1", "b2"}) {
    ASSERT_TRUE(pool.submit_shared("b", [&, task] { record(task); }));
  }
  board.open();
  // Every task must have run before the shutdown, which cancels what is still queued.
  ASSERT_TRUE(board.wait_until([&] { return board.running("done") == 5; }));
  pool.shutdown(true);
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3"}));
}

TEST(SharedLane, ShutdownCancelsQueuedTasksAndRunningOnesSeeIt) {
  ThreadPool pool(1, "Stop", 2);
  Board board;
  std::atomic<bool> saw_stopping{false};
  std::atomic<int> ran{0};
  EXPECT_FALSE(ThreadPool::current_pool_stopping()) << "not a worker";
  ASSERT_TRUE(pool.submit_shared("one", [&] {
    ++ran;
    board.enter("running");
    // A long transfer polls this and ends early.
    while (!ThreadPool::current_pool_stopping()) std::this_thread::yield();
    saw_stopping = true;
  }));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.submit_shared("one", [&] { ++ran; }));
  ASSERT_TRUE(board.wait_until([&] { return board.running("running") == 1; }));
  pool.shutdown(true);
  EXPECT_TRUE(saw_stopping);
  EXPECT_EQ(ran.load(), 1) << "the queued tasks were cancelled";
  EXPECT_EQ(pool.queued(), 0u);
  EXPECT_FALSE(pool.submit_shared("one", [] {}));
}

}  // namespace
}  // namespace deskmora
