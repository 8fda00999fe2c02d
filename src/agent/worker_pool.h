// One pool of worker threads shared by every agent's HTTP server in a process
// (a simulated classroom runs 250), so each agent costs one listening thread
// plus its share of this pool, not a pool of its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace agent {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();  // runs what is queued, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The task queue one httplib::Server uses: its connections run on the shared
// pool, and shutdown() waits only for this server's own connections, since
// they refer to the server.
class SharedTaskQueue : public httplib::TaskQueue {
 public:
  explicit SharedTaskQueue(WorkerPool& pool) : pool_(pool) {}
  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

 private:
  WorkerPool& pool_;
  std::mutex lock_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace agent
