// The console's worker pool: a fixed set of named threads running blocking
// work (network calls) so the UI thread never waits. Queued tasks can be
// cancelled; running ones always finish (a task may ask whether its pool is
// stopping, to end a long wait early). A pool may also stop with another's
// signal: a batch's own pool ends its requests when the console's does.
//
// Two lanes that never wait for each other: the general lane (discovery,
// commands, live views) and the shared lane for bulk work that many owners
// queue at once (screen pictures, the owner being the computer's address).
// The shared lane has threads of its own and serves its owners in turn: one owner never runs more than a fair share of
// them (half of them while it is alone, fewer once others are waiting), so a
// slow or hostile owner keeps to its part while the others go on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/concurrency/shutdown_signal.h"

namespace deskmora {

class ThreadPool {
 public:
  // Threads are named "<name_prefix>-0", "<name_prefix>-1", ...; the shared
  // lane's "<name_prefix>-s0", ... (`shared_threads` of them, or as many as
  // the general lane has when 0). With `outer`, its tasks also count the
  // pool as stopping once `outer` is raised; `outer` must outlive the pool.
  explicit ThreadPool(std::size_t thread_count = 10, std::string name_prefix = "Deskmora",
                      std::size_t shared_threads = 0, const ShutdownSignal* outer = nullptr);
  // Waits for running tasks (queued ones are cancelled).
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues `task`; `on_done` runs on the worker after it (also when the task
  // threw, with the exception caught), never for a cancelled task. Returns
  // false (and runs nothing) after shutdown. An exception out of either is
  // reported as one line on standard error ("deskmora: worker task failed:
  // {what}") and goes no further.
  bool submit(std::function<void()> task, std::function<void()> on_done = {});

  // Queues `task` on the shared lane for `owner`; otherwise as submit().
  // Tasks of one owner start in the order they were queued.
  bool submit_shared(const std::string& owner, std::function<void()> task, std::function<void()> on_done = {});

  // The most shared-lane threads one owner may hold while `owners_with_work`
  // owners have tasks queued or running: the lane's threads divided among
  // them, at most half of them, at least one.
  std::size_t fair_share(std::size_t owners_with_work) const;

  // True on a thread of a pool that is shutting down, or whose outer signal
  // is raised: a task in a long wait (a slow transfer) may end it early, one
  // about to start a request may leave it unsent. False on any other thread.
  static bool current_pool_stopping();

  // Raised by shutdown() alone, never by the outer signal: what pools and
  // waits of the pool's own tasks stop with. The console's closing reaches
  // them because both that raise it (the main window's close, the end of
  // the background work) shut the main pool down right after.
  const ShutdownSignal& stop_signal() const { return stopping_; }

  // Stops accepting work and drops every queued task. With `wait`, blocks
  // until running tasks have finished; without, returns at once and the
  // destructor waits.
  void shutdown(bool wait);

  // The general lane's threads.
  std::size_t thread_count() const { return general_threads_; }
  std::size_t shared_thread_count() const { return shared_threads_; }
  // Tasks waiting in either lane.
  std::size_t queued() const;
  // Shared-lane tasks of `owner` running now (for tests).
  std::size_t running_for(const std::string& owner) const;
  // Times a shared-lane thread was woken and found nothing it could start
  // (for tests: each is a futex wake and two context switches for nothing).
  std::size_t shared_wakes_without_work() const;
  // Shared-lane threads waiting for work now (for tests).
  std::size_t waiting_shared_threads() const;

 private:
  using Job = std::pair<std::function<void()>, std::function<void()>>;
  struct Owner {
    std::deque<Job> queue;
    std::size_t running = 0;
  };

  void run();
  void run_shared();
  void start_shared_threads();  // once, with mutex_ held
  // The next shared job whose owner is under its share, taken from the queue
  // (with mutex_ held); false when none may start now.
  bool take_shared(Job& job, std::string& owner);
  // How many queued shared jobs could start now, each owner kept to its
  // share (with mutex_ held).
  std::size_t startable_shared() const;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable shared_wake_;
  std::deque<Job> queue_;
  std::map<std::string, Owner> owners_;
  std::list<std::string> turn_;  // owners with queued tasks, next in turn first
  ShutdownSignal stopping_;
  const ShutdownSignal* outer_ = nullptr;
  std::string name_prefix_;
  std::size_t general_threads_ = 0;
  std::size_t shared_threads_ = 0;
  std::size_t wakes_without_work_ = 0;
  std::size_t waiting_shared_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace deskmora
