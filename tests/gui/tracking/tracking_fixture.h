// The real main window with its monotonic clock set by the test and its
// network calls (discovery, screen fetches) answered by fakes, so tracking
// and thumbnails run as in a lesson without a packet being sent.
#pragma once

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/app/main_window.h"
#include "console/network/network_error.h"
#include "support/gui_harness.h"

namespace deskmora::testing {

using namespace std::chrono_literals;

inline constexpr const char* TEST_KEY_HASH = "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f";

// A small JPEG of one colour, made with TurboJPEG's encoder.
inline std::string solid_jpeg(int width, int height, unsigned char red) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = red;
    rgb[i + 1] = 90;
    rgb[i + 2] = 160;
  }
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
  std::string bytes;
  if (rc == 0) bytes.assign(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  tjDestroy(handle);
  if (rc != 0) throw std::runtime_error("tjCompress2 failed");
  return bytes;
}

inline DeviceRecord make_device(int number, double last_seen, bool logged_in = true) {
  DeviceRecord device;
  device.address = "10.9.0." + std::to_string(number);
  device.computer_name = "PC-" + std::to_string(number);
  device.school_name = "School";
  device.room_name = "Lab 1";
  device.student_name = logged_in ? "Student " + std::to_string(number) : "";
  device.logged_in = logged_in;
  device.app_version = "1.0.4";
  device.device_id = "device-" + std::to_string(number);
  device.last_seen = last_seen;
  return device;
}

// What the fake agents answer a screen request with.
struct ScreenAnswer {
  enum class Kind { picture, failure, held } kind = Kind::picture;
  std::string bytes;  // for picture
};

struct ScreenRequest {
  std::string key;
  int width = 0;
  int quality = 0;
  std::string access_key_hash;
};

// The fakes run on the window's worker threads; everything they share with
// the test goes through this lock.
class FakeNetwork {
 public:
  std::vector<DeviceRecord> discover() {
    std::lock_guard lock(mutex_);
    discover_times_.push_back(std::chrono::steady_clock::now());
    if (discovery_error_) throw TeacherNetworkError(*discovery_error_);
    return answer_;
  }

  std::string fetch(const DeviceRecord& device, const std::string& hash, int width, int quality) {
    std::unique_lock lock(mutex_);
    requests_.push_back({device.key(), width, quality, hash});
    ++in_flight_[device.key()];
    max_in_flight_ = std::max(max_in_flight_, in_flight_[device.key()]);
    ScreenAnswer answer = screens_.count(device.key()) ? screens_[device.key()] : ScreenAnswer{};
    if (answer.kind == ScreenAnswer::Kind::held) {
      released_.wait(lock, [&] { return released_keys_.count(device.key()) != 0 || shutting_down_; });
      released_keys_.erase(device.key());
      answer = screens_.count(device.key()) ? screens_[device.key()] : ScreenAnswer{};
      if (answer.kind == ScreenAnswer::Kind::held) answer.kind = ScreenAnswer::Kind::picture;
    }
    --in_flight_[device.key()];
    if (answer.kind == ScreenAnswer::Kind::failure) throw TeacherNetworkError("ไม่สามารถเชื่อมต่อ " + device.computer_name);
    if (answer.bytes.empty()) answer.bytes = default_jpeg_;
    return answer.bytes;
  }

  void set_devices(std::vector<DeviceRecord> devices) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(devices);
  }
  void set_discovery_error(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    discovery_error_ = std::move(error);
  }
  void set_screen(const std::string& key, ScreenAnswer answer) {
    std::lock_guard lock(mutex_);
    screens_[key] = std::move(answer);
  }
  // Lets a held request for `key` finish with the key's current answer (a
  // picture when it is still "held").
  void release(const std::string& key) {
    {
      std::lock_guard lock(mutex_);
      released_keys_.insert(key);
    }
    released_.notify_all();
  }
  void release_all() {
    {
      std::lock_guard lock(mutex_);
      shutting_down_ = true;
    }
    released_.notify_all();
  }

  std::vector<ScreenRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int requests_for(const std::string& key) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const ScreenRequest& request : requests_) count += request.key == key ? 1 : 0;
    return count;
  }
  int max_in_flight() const {
    std::lock_guard lock(mutex_);
    return max_in_flight_;
  }
  std::vector<std::chrono::steady_clock::time_point> discover_times() const {
    std::lock_guard lock(mutex_);
    return discover_times_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::vector<DeviceRecord> answer_;
  std::optional<std::string> discovery_error_;
  std::map<std::string, ScreenAnswer> screens_;
  std::set<std::string> released_keys_;
  bool shutting_down_ = false;
  std::vector<ScreenRequest> requests_;
  std::map<std::string, int> in_flight_;
  int max_in_flight_ = 0;
  std::vector<std::chrono::steady_clock::time_point> discover_times_;
  std::string default_jpeg_ = solid_jpeg(64, 36, 200);
};

class TrackingTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Held fetches must end, or the pool's destructor waits for them.
    network.release_all();
    window.reset();
    interp.reset();
  }

  void open_window(bool with_key = true) {
    if (with_key) {
      TeacherConfig config;
      config.access_key_hash = TEST_KEY_HASH;
      save_config(config);
    }
    interp = make_tk_interp();
    Deskmora::Hooks hooks;
    hooks.monotonic_clock = [this] { return now; };
    hooks.discover = [this](const TeacherConfig&) { return network.discover(); };
    hooks.fetch_screen = [this](const DeviceRecord& device, const std::string& hash, int width, int quality) {
      return network.fetch(device, hash, width, quality);
    };
    window = std::make_unique<Deskmora>(*interp, hooks);
    pump_until([&] { return tcl(*interp, {"winfo", "ismapped", "."}) == "1"; });
  }

  // Runs the event loop until the queue is empty and drained once more.
  void settle(std::chrono::milliseconds timeout = 3000ms) {
    pump_until([&] { return window->events.size() == 0; }, timeout);
    pump_for(150ms);
  }

  // Pumps until no screen request is pending and its event was handled.
  bool wait_thumbnails_done(std::chrono::milliseconds timeout = 3000ms) {
    bool done = pump_until([&] { return window->pending_thumbnails.empty() && window->events.size() == 0; }, timeout);
    pump_for(20ms);
    return done;
  }

  std::vector<std::string> table_keys() const {
    std::vector<std::string> keys;
    for (const auto& entry : window->devices) keys.push_back(entry.first);
    return keys;
  }

  std::string status_of(const std::string& key) const {
    auto card = window->cards.find(key);
    return card == window->cards.end() ? "<no card>" : card->second->status.get();
  }

  TempDataDir data;
  std::unique_ptr<ui::Interp> interp;
  std::unique_ptr<Deskmora> window;
  FakeNetwork network;
  double now = 1000.0;  // the window's monotonic clock
};

}  // namespace deskmora::testing
