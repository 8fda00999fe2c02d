#include "agent/worker_pool.h"

namespace agent {

WorkerPool::WorkerPool(std::size_t threads) {
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      for (;;) {
        std::function<void()> task;
        {
          std::unique_lock<std::mutex> hold(lock_);
          wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
          if (queue_.empty()) return;
          task = std::move(queue_.front());
          queue_.pop_front();
        }
        try {
          task();
        } catch (...) {
          // A failing connection must not take the classroom down.
        }
      }
    });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void SharedTaskQueue::enqueue(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++running_;
  }
  pool_.submit([this, fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (--running_ == 0) idle_.notify_all();
  });
}

void SharedTaskQueue::shutdown() {
  std::unique_lock<std::mutex> hold(lock_);
  idle_.wait(hold, [this] { return running_ == 0; });
}

}  // namespace agent
