// Work handed to the one thread that owns a desktop's windows: any thread
// posts a task, or asks a question and waits for its answer; the windows'
// thread runs what is pending at each round of its loop, with what only it
// may touch (`Owner`).
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

namespace agent {

template <typename Owner>
class WindowTasks {
 public:
  using Task = std::function<void(Owner&)>;

  // `wake` is called on the posting thread after each post: it makes the
  // windows' thread come round to run_pending() soon.
  explicit WindowTasks(std::function<void()> wake) : wake_(std::move(wake)) {}

  void post(Task task) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      tasks_.push_back(std::move(task));
    }
    wake_();
  }

  // Blocks until the windows' thread has answered; never call it there.
  template <typename T>
  T ask(std::function<T(Owner&)> question) {
    auto answer = std::make_shared<std::promise<T>>();
    std::future<T> result = answer->get_future();
    post([answer, question = std::move(question)](Owner& owner) { answer->set_value(question(owner)); });
    return result.get();
  }

  // On the windows' thread: every task posted so far, in order. Tasks they
  // post wait for the next round.
  void run_pending(Owner& owner) {
    std::deque<Task> tasks;
    {
      std::lock_guard<std::mutex> hold(lock_);
      tasks.swap(tasks_);
    }
    for (Task& task : tasks) task(owner);
  }

 private:
  const std::function<void()> wake_;
  std::mutex lock_;
  std::deque<Task> tasks_;
};

}  // namespace agent
