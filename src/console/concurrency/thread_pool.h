// The console's worker pool: a fixed set of named threads running blocking
// work (network calls) so the UI thread never waits. Queued tasks can be
// cancelled; running ones always finish.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace deskmora {

class ThreadPool {
 public:
  // Threads are named "<name_prefix>-0", "<name_prefix>-1", ...
  explicit ThreadPool(std::size_t thread_count = 10, std::string name_prefix = "Deskmora");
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

  // Stops accepting work and drops every queued task. With `wait`, blocks
  // until running tasks have finished; without, returns at once and the
  // destructor waits.
  void shutdown(bool wait);

  std::size_t thread_count() const { return threads_.size(); }
  std::size_t queued() const;

 private:
  void run(std::size_t index);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace deskmora
