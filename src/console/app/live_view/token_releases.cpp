#include "console/app/live_view/token_releases.h"

#include <exception>
#include <utility>

#include "console/network/agent_client.h"

namespace deskmora {

TokenReleases::~TokenReleases() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
}

void TokenReleases::release(DeviceRecord device, std::string access_key_hash, std::string token, double timeout) {
  std::lock_guard lock(mutex_);
  ++running_;
  threads_.emplace_back([this, device = std::move(device), hash = std::move(access_key_hash),
                         token = std::move(token), timeout] {
    try {
      stop_remote_control(device, hash, token, timeout);
    } catch (...) {
      // The agent may be gone, or may have ended the session itself.
    }
    std::lock_guard done(mutex_);
    --running_;
    ended_.notify_all();
  });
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
