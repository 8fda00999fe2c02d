#include "console/concurrency/thread_pool.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#ifdef _WIN32
#include "console/platform/windows_headers.h"
#ifdef __MINGW32__
// Older mingw-w64 headers lack it; kernel32 has had it since Windows 10 1607.
extern "C" __declspec(dllimport) HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description);
#endif
#else
#include <pthread.h>
#endif

#include "console/log/log.h"

namespace deskmora {

namespace {

// Named threads make a stuck network call easy to find in a debugger or in
// `top -H`. Linux limits names to 15 bytes, which "Deskmora-9" fits.
void name_this_thread(const std::string& name) {
#ifdef _WIN32
  std::wstring wide(name.begin(), name.end());  // the prefix is ASCII
  SetThreadDescription(GetCurrentThread(), wide.c_str());
#elif defined(__APPLE__)
  pthread_setname_np(name.c_str());
#else
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#endif
}

// One line in the log, so that a fault in a task is left where it can be
// found later. Never throws: it runs where nothing may escape.
void report_task_failure(const char* what) noexcept {
  try {
    logging::report(std::string("worker task failed: ") + what);
  } catch (...) {
    std::fputs("deskmora: worker task failed\n", stderr);
  }
}

// A worker must survive anything a task does; background work reports its
// own failures (as events), so what arrives here is a fault in the task: it
// is reported and the worker goes on, never ending the program.
template <typename F>
void run_guarded(const F& f) noexcept {
  if (!f) return;
  try {
    f();
  } catch (const std::exception& e) {
    report_task_failure(e.what());
  } catch (...) {
    report_task_failure("unknown exception");
  }
}

thread_local const ThreadPool* current_pool = nullptr;

}  // namespace

ThreadPool::ThreadPool(std::size_t thread_count, std::string name_prefix, std::size_t shared_threads,
                       const ShutdownSignal* outer)
    : outer_(outer),
      name_prefix_(std::move(name_prefix)),
      general_threads_(thread_count),
      shared_threads_(shared_threads == 0 ? thread_count : shared_threads) {
  threads_.reserve(general_threads_ + shared_threads_);
  try {
    for (std::size_t i = 0; i < thread_count; ++i) {
      threads_.emplace_back([this, name = name_prefix_ + "-" + std::to_string(i)] {
        name_this_thread(name);
        current_pool = this;
        run();
      });
    }
    std::lock_guard lock(mutex_);
    start_shared_threads();
  } catch (...) {
    shutdown(true);
    throw;
  }
}

ThreadPool::~ThreadPool() {
  // After shutdown no thread is added (submit_shared starts the shared lane
  // only before), so the list can be walked without the lock.
  shutdown(false);
  for (auto& thread : threads_) {
    if (!thread.joinable()) continue;
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // the last owner was a task of this pool
    } else {
      thread.join();
    }
  }
}

bool ThreadPool::current_pool_stopping() {
  if (current_pool == nullptr) return false;
  return current_pool->stopping_.raised() || (current_pool->outer_ != nullptr && current_pool->outer_->raised());
}

bool ThreadPool::submit(std::function<void()> task, std::function<void()> on_done) {
  if (!task) throw std::invalid_argument("ThreadPool::submit: empty task");
  {
    std::lock_guard lock(mutex_);
    if (stopping_.raised()) return false;
    queue_.emplace_back(std::move(task), std::move(on_done));
  }
  wake_.notify_one();
  return true;
}

bool ThreadPool::submit_shared(const std::string& owner, std::function<void()> task, std::function<void()> on_done) {
  if (!task) throw std::invalid_argument("ThreadPool::submit_shared: empty task");
  {
    std::lock_guard lock(mutex_);
    if (stopping_.raised()) return false;
    Owner& queued = owners_[owner];
    if (queued.queue.empty()) turn_.push_back(owner);
    queued.queue.emplace_back(std::move(task), std::move(on_done));
  }
  // One task queued lets at most one more thread start (a new owner only
  // lowers the others' share): waking the rest would only send them back to
  // sleep, and a still room queues forty of these every round.
  shared_wake_.notify_one();
  return true;
}

void ThreadPool::start_shared_threads() {
  for (std::size_t i = 0; i < shared_threads_; ++i) {
    threads_.emplace_back([this, name = name_prefix_ + "-s" + std::to_string(i)] {
      name_this_thread(name);
      current_pool = this;
      run_shared();
    });
  }
}

std::size_t ThreadPool::fair_share(std::size_t owners_with_work) const {
  const std::size_t half = shared_threads_ / 2;
  std::size_t share = shared_threads_ / std::max<std::size_t>(1, owners_with_work);
  share = std::min(share, half);
  return std::max<std::size_t>(1, share);
}

bool ThreadPool::take_shared(Job& job, std::string& owner) {
  std::size_t with_work = 0;
  for (const auto& [name, state] : owners_) with_work += (state.running > 0 || !state.queue.empty()) ? 1 : 0;
  const std::size_t share = fair_share(with_work);
  for (auto it = turn_.begin(); it != turn_.end(); ++it) {
    Owner& state = owners_.at(*it);
    if (state.running >= share) continue;
    job = std::move(state.queue.front());
    state.queue.pop_front();
    ++state.running;
    owner = *it;
    // This owner goes to the back of the turn; one with nothing more queued
    // leaves it until its next task.
    turn_.erase(it);
    if (!state.queue.empty()) turn_.push_back(owner);
    return true;
  }
  return false;
}

std::size_t ThreadPool::startable_shared() const {
  std::size_t with_work = 0;
  for (const auto& [name, state] : owners_) with_work += (state.running > 0 || !state.queue.empty()) ? 1 : 0;
  const std::size_t share = fair_share(with_work);
  std::size_t startable = 0;
  for (const std::string& name : turn_) {
    const Owner& state = owners_.at(name);
    if (state.running < share) startable += std::min(state.queue.size(), share - state.running);
  }
  return startable;
}

void ThreadPool::shutdown(bool wait) {
  std::deque<Job> cancelled;
  std::vector<Job> cancelled_shared;
  {
    std::lock_guard lock(mutex_);
    stopping_.raise();
    cancelled.swap(queue_);
    for (auto& [name, state] : owners_) {
      for (Job& job : state.queue) cancelled_shared.push_back(std::move(job));
      state.queue.clear();
    }
    turn_.clear();
  }
  wake_.notify_all();
  shared_wake_.notify_all();
  // Destroying the cancelled tasks releases what they captured; do it outside
  // the lock in case a destructor submits or asks for the queue size.
  cancelled.clear();
  cancelled_shared.clear();
  if (!wait) return;
  for (auto& thread : threads_) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  }
}

std::size_t ThreadPool::queued() const {
  std::lock_guard lock(mutex_);
  std::size_t count = queue_.size();
  for (const auto& [name, state] : owners_) count += state.queue.size();
  return count;
}

std::size_t ThreadPool::shared_wakes_without_work() const {
  std::lock_guard lock(mutex_);
  return wakes_without_work_;
}

std::size_t ThreadPool::waiting_shared_threads() const {
  std::lock_guard lock(mutex_);
  return waiting_shared_;
}

std::size_t ThreadPool::running_for(const std::string& owner) const {
  std::lock_guard lock(mutex_);
  auto found = owners_.find(owner);
  return found == owners_.end() ? 0 : found->second.running;
}

void ThreadPool::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_.raised() || !queue_.empty(); });
      if (stopping_.raised()) return;  // shutdown already took every queued task
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    run_guarded(job.first);
    run_guarded(job.second);
  }
}

void ThreadPool::run_shared() {
  for (;;) {
    Job job;
    std::string owner;
    {
      std::unique_lock lock(mutex_);
      for (bool woken = false; !stopping_.raised() && !take_shared(job, owner); woken = true) {
        if (woken) ++wakes_without_work_;
        ++waiting_shared_;
        shared_wake_.wait(lock);
        --waiting_shared_;
      }
      if (stopping_.raised()) return;
    }
    run_guarded(job.first);
    run_guarded(job.second);
    // What it captured goes before the owner's count does.
    job = Job();
    std::size_t others = 0;
    {
      std::lock_guard lock(mutex_);
      Owner& state = owners_.at(owner);
      --state.running;
      if (state.running == 0 && state.queue.empty()) owners_.erase(owner);
      // This thread takes the next task itself; an owner that left raises
      // the others' share, which may let more start than the one.
      const std::size_t startable = startable_shared();
      others = startable > 0 ? startable - 1 : 0;
    }
    for (std::size_t i = 0; i < others; ++i) shared_wake_.notify_one();
  }
}

}  // namespace deskmora
