/*
 * Exercises the general lane of the worker pool: thread names and count, completions, shutdown,
 * and what happens to exceptions. Tasks report back through gates, promises and atomics, and the
 * waits on them are bounded, so a stuck worker shows up as a failed check. Several tests first
 * wait until a task is known to be running, because shutdown treats running and queued tasks
 * differently: the former finish, the latter are dropped.
 */
#include "console/concurrency/thread_pool.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "console/platform/windows_headers.h"
#ifdef __MINGW32__
// Older mingw-w64 headers lack it; kernel32 has had it since Windows 10 1607.
extern "C" __declspec(dllimport) HRESULT WINAPI GetThreadDescription(HANDLE thread, PWSTR* description);
#endif
#else
#include <pthread.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace deskmora {
namespace {

using namespace std::chrono_literals;

// A gate that tasks wait on until the test opens it (bounded, so a fault
// fails the test instead of hanging it).
class Gate {
 public:
  // Sets the flag under the mutex, so a waiter cannot check it, miss the change and then sleep
  // through the notification. The gate never closes again, so later waits return at once.
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // Returns false if ten seconds pass without an open.
  bool wait() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 10s, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Asks the system for the calling thread's name, so it has to run inside a task to see a worker's.
// If the lookup fails on Windows the result is empty.
std::string current_thread_name() {
#ifdef _WIN32
  PWSTR wide = nullptr;
  std::string name;
  if (SUCCEEDED(GetThreadDescription(GetCurrentThread(), &wide))) {
    for (const wchar_t* c = wide; *c != 0; ++c) name += static_cast<char>(*c);  // the names are ASCII
    // GetThreadDescription allocates the string and leaves it to the caller to free.
    LocalFree(wide);
  }
  return name;
#else
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
#endif
}

TEST(ThreadPool, TenThreadsNamedDeskmoraN) {
  ThreadPool pool;
  ASSERT_EQ(pool.thread_count(), 10u);

  // Every task holds its thread until all ten run at once, so each name is
  // seen exactly once.
  std::mutex mutex;
  std::condition_variable all_in;
  std::set<std::string> names;
  std::atomic<int> finished{0};
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      std::unique_lock lock(mutex);
      names.insert(current_thread_name());
      all_in.notify_all();
      // The wait gives up the mutex, which lets the other tasks in to add their names; the tenth
      // insert releases them all.
      all_in.wait_for(lock, 10s, [&] { return names.size() == 10; });
      ++finished;
      all_in.notify_all();
    }));
  }
  {
    // shutdown() would cancel tasks not yet picked up, so wait for all first.
    std::unique_lock lock(mutex);
    all_in.wait_for(lock, 10s, [&] { return finished == 10; });
  }
  EXPECT_EQ(finished.load(), 10);
  std::set<std::string> expected;
  for (int i = 0; i < 10; ++i) expected.insert("Deskmora-" + std::to_string(i));
  EXPECT_EQ(names, expected);
}

TEST(ThreadPool, CustomPrefixAndCount) {
  ThreadPool pool(3, "Batch");
  EXPECT_EQ(pool.thread_count(), 3u);
  std::promise<std::string> name;
  ASSERT_TRUE(pool.submit([&] { name.set_value(current_thread_name()); }));
  auto future = name.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  // rfind with position 0 can match only at the very start, so this tests for the prefix and
  // leaves the number after it open.
  EXPECT_EQ(future.get().rfind("Batch-", 0), 0u);
}

TEST(ThreadPool, ShutdownWithoutWaitCancelsQueuedTasksAndLetsRunningOneFinish) {
  Gate started;
  Gate release;
  // ran counts task bodies and done counts completions, so the test can tell whether a cancelled
  // task still had its completion called.
  std::atomic<int> ran{0};
  std::atomic<int> done{0};
  auto witness = std::make_shared<int>(0);
  {
    ThreadPool pool(1);
    ASSERT_TRUE(pool.submit(
        [&] {
          started.open();
          release.wait();
          ++ran;
        },
        [&] { ++done; }));
    ASSERT_TRUE(started.wait());
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(pool.submit([&ran, witness] { ++ran; }, [&done] { ++done; }));
    }
    EXPECT_EQ(pool.queued(), 5u);
    // One reference is the test's own and five belong to the queued tasks, which makes the count a
    // measure of how many of them still exist.
    EXPECT_EQ(witness.use_count(), 6);

    pool.shutdown(false);  // returns while the first task still runs
    EXPECT_EQ(pool.queued(), 0u);
    // The first task is past its start but counts itself only after the release, so zero here
    // shows that shutdown(false) did not wait for it.
    EXPECT_EQ(ran.load(), 0);
    // The cancelled tasks are gone, and with them what they captured.
    EXPECT_EQ(witness.use_count(), 1);
    EXPECT_FALSE(pool.submit([&ran] { ++ran; }));
    // Has to come before the block ends, since the destructor joins a worker that is still held at
    // this gate.
    release.open();
  }  // the destructor joins the running task
  EXPECT_EQ(ran.load(), 1);
  // Only the task that ran had its completion called; the five cancelled ones were dropped without
  // theirs.
  EXPECT_EQ(done.load(), 1);
}

TEST(ThreadPool, DestructorWaitsForRunningTasks) {
  std::atomic<bool> finished{false};
  Gate started;
  {
    ThreadPool pool(2);
    ASSERT_TRUE(pool.submit([&] {
      started.open();
      std::this_thread::sleep_for(200ms);
      finished = true;
    }));
    // Without this wait the pool could be destroyed while the task was still queued, and it would
    // be cancelled instead of waited for.
    ASSERT_TRUE(started.wait());
  }
  EXPECT_TRUE(finished.load());
}

TEST(ThreadPool, ShutdownWithWaitBlocksUntilRunningTasksEnd) {
  ThreadPool pool(4);
  std::atomic<int> finished{0};
  Gate started;
  std::atomic<int> starts{0};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      // Each task keeps its thread until the gate opens, so the count reaches 4 only when all four
      // threads are occupied.
      if (++starts == 4) started.open();
      started.wait();
      std::this_thread::sleep_for(50ms);
      ++finished;
    }));
  }
  ASSERT_TRUE(started.wait());  // all four are running, none queued
  pool.shutdown(true);
  EXPECT_EQ(finished.load(), 4);
}

TEST(ThreadPool, CompletionRunsOnTheWorkerAfterTheTask) {
  ThreadPool pool(2);
  std::promise<std::pair<std::thread::id, std::thread::id>> ids;
  // Shared by the task, which writes the id, and its completion, which reads it; no lock is needed
  // as the completion runs after the task on the same thread.
  auto task_id = std::make_shared<std::thread::id>();
  ASSERT_TRUE(pool.submit([task_id] { *task_id = std::this_thread::get_id(); },
                          [&ids, task_id] { ids.set_value({*task_id, std::this_thread::get_id()}); }));
  auto future = ids.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  auto [task_thread, done_thread] = future.get();
  EXPECT_EQ(task_thread, done_thread);
  EXPECT_NE(done_thread, std::this_thread::get_id());
}

// One way for a worker to meet an exception, from the task itself or from its completion.
struct ThrowCase {
  const char* description;
  std::function<void()> task;
  std::function<void()> on_done_extra;  // thrown after counting, if set
};

TEST(ThreadPool, NoExceptionEscapesAWorker) {
  const ThrowCase cases[] = {
      {"std exception", [] { throw std::runtime_error("boom"); }, {}},
      {"non-std exception", [] { throw 42; }, {}},
      {"completion throws", [] {}, [] { throw std::logic_error("late"); }},
  };
  ThreadPool pool(1);  // one thread: it must survive every case
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    std::promise<void> completed;
    ASSERT_TRUE(pool.submit(c.task, [&] {
      // Signals before the extra throw, so the test is released even when the completion fails. In
      // the first two cases it also shows that a completion runs after a task that threw.
      completed.set_value();
      if (c.on_done_extra) c.on_done_extra();
    }));
    auto future = completed.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  }
  // A plain task at the end proves that the only thread is still serving the queue.
  std::promise<int> after;
  ASSERT_TRUE(pool.submit([&] { after.set_value(7); }));
  auto future = after.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get(), 7);
}

TEST(ThreadPool, WhatAWorkerSwallowsIsReportedAsOneLineOnStandardError) {
  struct Case {
    const char* description;
    std::function<void()> task;
    std::function<void()> on_done;
    // The exact text expected, one line per exception. Each line break character within a message
    // becomes a space, so "first\r\nsecond\n" is reported with two spaces in the middle and one at
    // the end.
    std::string reported;
  };
  const Case cases[] = {
      {"std exception", [] { throw std::runtime_error("boom"); }, {},
       "deskmora: worker task failed: boom\n"},
      {"non-std exception", [] { throw 42; }, {}, "deskmora: worker task failed: unknown exception\n"},
      {"line breaks in the text", [] { throw std::runtime_error("first\r\nsecond\n"); }, {},
       "deskmora: worker task failed: first  second \n"},
      {"completion throws", [] {}, [] { throw std::logic_error("late"); }, "deskmora: worker task failed: late\n"},
      {"both throw", [] { throw std::runtime_error("task"); }, [] { throw std::runtime_error("completion"); },
       "deskmora: worker task failed: task\ndeskmora: worker task failed: completion\n"},
      {"nothing thrown", [] {}, [] {}, ""},
  };
  ThreadPool pool(1);  // one thread: the marker below runs only after the case's completion
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    ::testing::internal::CaptureStderr();
    std::promise<void> marker;
    const bool submitted = pool.submit(c.task, c.on_done) && pool.submit([&] { marker.set_value(); });
    const bool finished = marker.get_future().wait_for(10s) == std::future_status::ready;
    // Taken before the assertions, so that a failing case does not leave standard error captured.
    const std::string reported = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(submitted);
    ASSERT_TRUE(finished);
    EXPECT_EQ(reported, c.reported);
  }
}

TEST(ThreadPool, EmptyTaskIsMisuse) {
  ThreadPool pool(1);
  // An empty task is refused with an exception in the submitting thread, unlike a submit after
  // shutdown, which returns false.
  EXPECT_THROW(pool.submit({}), std::invalid_argument);
}

}  // namespace
}  // namespace deskmora
