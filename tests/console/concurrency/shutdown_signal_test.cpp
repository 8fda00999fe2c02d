// The console's closing signal: a wait it ends, and a pool that stops with
// it while its own queue keeps going.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "console/concurrency/shutdown_signal.h"
#include "console/concurrency/thread_pool.h"

namespace deskmora {
namespace {

using namespace std::chrono_literals;

TEST(ShutdownSignalTest, AWaitEndsWhenTheSignalIsRaisedAndOnlyThenReportsIt) {
  ShutdownSignal signal;
  EXPECT_FALSE(signal.raised());
  EXPECT_FALSE(signal.wait_until(std::chrono::steady_clock::now())) << "a deadline already passed";
  // A deadline far off: only the raise can end this wait.
  std::atomic<bool> woken{false};
  std::thread waiter([&] { woken = signal.wait_until(std::chrono::steady_clock::now() + 1h); });
  signal.raise();
  waiter.join();
  EXPECT_TRUE(woken);
  EXPECT_TRUE(signal.raised());
  signal.raise();
  EXPECT_TRUE(signal.wait_until(std::chrono::steady_clock::now())) << "raised stays raised";
}

TEST(ShutdownSignalTest, APoolBuiltOnAnOuterSignalCountsAsStoppingOnceItIsRaised) {
  // All before the pool, so its thread has ended before they go.
  ShutdownSignal console;
  std::atomic<bool> stopping_before{true};
  std::atomic<bool> saw_stopping{false};
  std::atomic<bool> later_stopping{false};
  ShutdownSignal started;
  ShutdownSignal later_ran;
  ThreadPool pool(1, "Inner", 1, &console);
  ASSERT_TRUE(pool.submit([&] {
    stopping_before = ThreadPool::current_pool_stopping();
    started.raise();
    // A long transfer polls this and ends early.
    while (!ThreadPool::current_pool_stopping()) std::this_thread::yield();
    saw_stopping = true;
  }));
  ASSERT_TRUE(started.wait_until(std::chrono::steady_clock::now() + 5s));
  console.raise();
  // The pool itself is not shut down: what it runs next learns of the
  // console's closing too.
  ASSERT_TRUE(pool.submit([&] {
    later_stopping = ThreadPool::current_pool_stopping();
    later_ran.raise();
  }));
  ASSERT_TRUE(later_ran.wait_until(std::chrono::steady_clock::now() + 5s));
  EXPECT_FALSE(stopping_before);
  EXPECT_TRUE(saw_stopping);
  EXPECT_TRUE(later_stopping);
  EXPECT_FALSE(pool.stop_signal().raised());
  EXPECT_FALSE(ThreadPool::current_pool_stopping()) << "not a worker";
}

}  // namespace
}  // namespace deskmora
