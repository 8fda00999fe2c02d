#include "console/concurrency/thread_pool.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#ifdef __MINGW32__
// Older mingw-w64 headers lack it; kernel32 has had it since Windows 10 1607.
extern "C" __declspec(dllimport) HRESULT WINAPI SetThreadDescription(HANDLE thread, PCWSTR description);
#endif
#else
#include <pthread.h>
#endif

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

// One line on standard error, so that a fault in a task is left where it can
// be found later. Never throws: it runs where nothing may escape.
void report_task_failure(const char* what) noexcept {
  try {
    std::string line = "deskmora: worker task failed: ";
    line += what;
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    line += '\n';
    // One write, so that lines of two workers failing at once do not mix.
    std::fwrite(line.data(), 1, line.size(), stderr);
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

}  // namespace

ThreadPool::ThreadPool(std::size_t thread_count, std::string name_prefix) {
  threads_.reserve(thread_count);
  try {
    for (std::size_t i = 0; i < thread_count; ++i) {
      threads_.emplace_back([this, i, name = name_prefix + "-" + std::to_string(i)] {
        name_this_thread(name);
        run(i);
      });
    }
  } catch (...) {
    shutdown(true);
    throw;
  }
}

ThreadPool::~ThreadPool() {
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

bool ThreadPool::submit(std::function<void()> task, std::function<void()> on_done) {
  if (!task) throw std::invalid_argument("ThreadPool::submit: empty task");
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.emplace_back(std::move(task), std::move(on_done));
  }
  wake_.notify_one();
  return true;
}

void ThreadPool::shutdown(bool wait) {
  std::deque<std::pair<std::function<void()>, std::function<void()>>> cancelled;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    cancelled.swap(queue_);
  }
  wake_.notify_all();
  // Destroying the cancelled tasks releases what they captured; do it outside
  // the lock in case a destructor submits or asks for the queue size.
  cancelled.clear();
  if (!wait) return;
  for (auto& thread : threads_) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  }
}

std::size_t ThreadPool::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void ThreadPool::run(std::size_t /*index*/) {
  for (;;) {
    std::pair<std::function<void()>, std::function<void()>> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;  // shutdown already took every queued task
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    run_guarded(job.first);
    run_guarded(job.second);
  }
}

}  // namespace deskmora
