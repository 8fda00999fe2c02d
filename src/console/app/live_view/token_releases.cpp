#include "console/app/live_view/token_releases.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>


namespace deskmora {

TokenReleases::~TokenReleases() {
  std::list<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
}

void TokenReleases::release(DeviceRecord device, std::string access_key_hash, std::string token, double timeout) {
  std::list<std::thread> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto it = threads_.begin(); it != threads_.end();) {
      const auto next = std::next(it);
      if (std::find(finished_.begin(), finished_.end(), it->get_id()) != finished_.end()) {
        ended.splice(ended.end(), threads_, it);
      }
      it = next;
    }
    finished_.clear();
    ++running_;
    threads_.emplace_back([this, device = std::move(device), hash = std::move(access_key_hash),
                           token = std::move(token), timeout] {
      try {
        network_.stop_remote_control(device, hash, token, timeout);
      } catch (...) {
        // The agent may be gone, or may have ended the session itself.
      }
      std::lock_guard done(mutex_);
      --running_;
      finished_.push_back(std::this_thread::get_id());
      ended_.notify_all();
    });
  }
  // They have only their last lock to leave.
  for (std::thread& thread : ended) thread.join();
}

bool TokenReleases::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return ended_.wait_until(lock, deadline, [&] { return running_ == 0; });
}

std::size_t TokenReleases::under_way() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace deskmora
