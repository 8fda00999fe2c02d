// Every stop request of remote control: the teacher's stop, a token replaced
// by a newer grant, a grant that came after its request was given up or its
// window closed, and every token held when the console closes. Each is sent
// at once on a thread of its own, never behind input still waiting to go
// and never dropped with it, so a slow or absent agent holds up nobody; the
// owner can wait for them a bounded while and always waits for them as it
// goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/app/classroom/classroom_network.h"
#include "console/model/device_record.h"

namespace deskmora {

class TokenReleases {
 public:
  // `network` must outlive the releases.
  explicit TokenReleases(ClassroomNetwork& network) : network_(network) {}
  // Waits for every request still under way (each bounded by its time-out).
  ~TokenReleases();
  TokenReleases(const TokenReleases&) = delete;
  TokenReleases& operator=(const TokenReleases&) = delete;

  // Sends the stop request for `token` at once; its outcome is not
  // looked at. `timeout` bounds its connection and each wait for the agent.
  // Safe from any thread.
  void release(DeviceRecord device, std::string access_key_hash, std::string token, double timeout);
  // Waits until every request sent so far has ended, or `deadline`; true
  // when they all ended.
  bool wait_until(std::chrono::steady_clock::time_point deadline);
  std::size_t under_way() const;

 private:
  ClassroomNetwork& network_;
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::size_t running_ = 0;
  std::list<std::thread> threads_;
  // Threads whose request has ended, joined at the next release: a console
  // open all day stops many sessions.
  std::vector<std::thread::id> finished_;
};

}  // namespace deskmora
