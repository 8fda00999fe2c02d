// Fakes of the classroom for tests of the model, the cycles and the windows:
// device records, JPEG pictures, and a network whose agents answer from the
// test (on worker threads, as the real ones do), so no packet is sent.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/app/classroom/classroom_network.h"
#include "console/imaging/test_pictures.h"
#include "console/model/device_record.h"
#include "support/device_keys.h"
#include "console/network/network_error.h"
#include "lan_protocol/json_value.h"
#include "lan_protocol/json_writer.h"

namespace deskmora::testing {

inline constexpr const char* TEST_KEY_HASH = "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f";

// A JPEG of one colour (red, 90, 160).
inline std::string solid_jpeg(int width, int height, unsigned char red) {
  return encode_jpeg(solid(width, height, {red, 90, 160}), 80);
}

// Computer `number` of a room: 10.9.0.<number>, "PC-<number>", seen at `last_seen`.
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

// A computer described field by field, built as a discovery reply would be.
struct DeviceSpec {
  std::string address;
  std::string computer_name;
  std::string student_name;
  std::string room_name;
  std::string app_version = "1.4.2";
  bool logged_in = true;
  int monitor_count = 1;
  bool remote_control_active = false;
};

inline DeviceRecord make_device(const DeviceSpec& spec, double last_seen = 100.0) {
  lan_protocol::Object device{{"computer_name", spec.computer_name},
                              {"school_name", "Wat School"},
                              {"room_name", spec.room_name},
                              {"student_name", spec.student_name},
                              {"logged_in", spec.logged_in},
                              {"app_version", spec.app_version},
                              {"monitor_count", spec.monitor_count},
                              {"remote_control_active", spec.remote_control_active}};
  return DeviceRecord::from_payload(spec.address, device, last_seen);
}

// What the fake agents answer a screen request with.
struct ScreenAnswer {
  enum class Kind { picture, failure, held } kind = Kind::picture;
  std::string bytes;  // for picture
};

struct ScreenRequest {
  DeviceKey key;
  int width = 0;
  int quality = 0;
  std::string access_key_hash;
};

// A command request a fake agent received.
struct CommandRequest {
  DeviceKey key;
  std::string kind;  // "message", "lock", "unlock" or the command ("restart", "shutdown")
  std::string text;  // the message, for "message" and "lock"; an action's values as compact JSON
  double duration_seconds = 0;
  std::string access_key_hash;
};

// How a fake agent answers a command: a reply map, or a failure with a text.
struct CommandAnswer {
  lan_protocol::Object reply{{"ok", true}};
  std::optional<std::string> failure;
};

// A request of remote assistance a fake agent received: "request", "event"
// (with the event and monitor) or "stop", with the session token sent.
struct RemoteRequest {
  DeviceKey key;
  std::string kind;
  std::string token;
  lan_protocol::Object event;
  int monitor = 0;
  std::string teacher_label;
};

// The fakes run on the window's worker threads; everything they share with
// the test goes through this lock.
class FakeNetwork final : public ClassroomNetwork {
 public:
  // Answers with the records as the test set them (their last_seen
  // included). The round's clock is kept for the test to read on its own
  // thread: the fixtures' clocks are plain values the test moves.
  std::vector<DeviceRecord> discover(const TeacherConfig& config, const MonotonicClock& clock) override {
    std::unique_lock lock(mutex_);
    discover_calls_.push_back(config.access_key_hash);
    last_discover_clock_ = clock;
    released_.wait(lock, [&] { return !discovery_held_ || shutting_down_; });
    if (discovery_error_) throw TeacherNetworkError(*discovery_error_);
    return answer_;
  }

  std::string fetch_screen(const DeviceRecord& device, const std::string& hash, int width, int quality) override {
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

  lan_protocol::Object send_message(const DeviceRecord& device, const std::string& hash,
                                    const std::string& message) override {
    return command(device, {device.key(), "message", message, 0, hash});
  }
  lan_protocol::Object send_screen_lock(const DeviceRecord& device, const std::string& hash, bool locked,
                                        const std::string& message, double duration_seconds) override {
    return command(device, locked ? CommandRequest{device.key(), "lock", message, duration_seconds, hash}
                                  : CommandRequest{device.key(), "unlock", "", 0, hash});
  }
  lan_protocol::Object send_command(const DeviceRecord& device, const std::string& hash,
                                    lan_protocol::PowerCommand power) override {
    return command(device, {device.key(), std::string(lan_protocol::power_command_name(power)), "", 0, hash});
  }
  lan_protocol::Object send_action(const DeviceRecord& device, const std::string& hash, const std::string& name,
                                   const lan_protocol::Object& values) override {
    return command(device, {device.key(), name, lan_protocol::write_compact(lan_protocol::Value(values)), 0, hash});
  }

  // A live view's frame: answered as a screen picture is, and counted with them.
  std::string fetch_live_frame(const DeviceRecord& device, const std::string& hash, int width, int quality,
                               int monitor) override {
    {
      std::lock_guard lock(mutex_);
      live_monitors_.push_back(monitor);
    }
    return fetch_screen(device, hash, width, quality);
  }

  // The student answers with the reply set by set_remote_answer (a grant
  // with token "token-<n>" by default), after the test lets a held request go.
  lan_protocol::Object request_remote_control(const DeviceRecord& device, const std::string&,
                                              const std::string& teacher_label, double) override {
    std::unique_lock lock(mutex_);
    RemoteRequest request{device.key(), "request", "", {}, 0, teacher_label};
    remote_requests_.push_back(request);
    released_.wait(lock, [&] { return !remote_held_ || shutting_down_; });
    if (remote_answer_.failure) throw TeacherNetworkError(*remote_answer_.failure);
    if (remote_answer_.reply.contains("session_token")) return remote_answer_.reply;
    return lan_protocol::Object{{"ok", true}, {"session_token", "token-" + std::to_string(++grants_)}};
  }
  lan_protocol::Object send_remote_event(const DeviceRecord& device, const std::string&, const std::string& token,
                                         const lan_protocol::Object& event, int monitor) override {
    std::lock_guard lock(mutex_);
    remote_requests_.push_back({device.key(), "event", token, event, monitor, {}});
    return {{"ok", true}};
  }
  lan_protocol::Object stop_remote_control(const DeviceRecord& device, const std::string&, const std::string& token,
                                           double) override {
    {
      std::lock_guard lock(mutex_);
      remote_requests_.push_back({device.key(), "stop", token, {}, 0, {}});
    }
    released_.notify_all();
    return {{"ok", true}};
  }
  // How the student answers the next control requests (a reply without a
  // "session_token" gets a fresh token of its own).
  void set_remote_answer(CommandAnswer answer) {
    std::lock_guard lock(mutex_);
    remote_answer_ = std::move(answer);
  }
  // While held, control requests wait for the student until let go.
  void hold_remote_requests(bool held) {
    {
      std::lock_guard lock(mutex_);
      remote_held_ = held;
    }
    released_.notify_all();
  }
  std::vector<RemoteRequest> remote_requests() const {
    std::lock_guard lock(mutex_);
    return remote_requests_;
  }
  // The remote requests of one kind ("request", "event" or "stop").
  std::vector<RemoteRequest> remote_requests(const std::string& kind) const {
    std::lock_guard lock(mutex_);
    std::vector<RemoteRequest> out;
    for (const RemoteRequest& request : remote_requests_) {
      if (request.kind == kind) out.push_back(request);
    }
    return out;
  }
  std::vector<int> live_monitors() const {
    std::lock_guard lock(mutex_);
    return live_monitors_;
  }

  void set_command_answer(const DeviceKey& key, CommandAnswer answer) {
    std::lock_guard lock(mutex_);
    command_answers_[key] = std::move(answer);
  }
  // While held, command requests wait inside the fake until let go.
  void hold_commands(bool held) {
    {
      std::lock_guard lock(mutex_);
      commands_held_ = held;
    }
    released_.notify_all();
  }
  std::vector<CommandRequest> command_requests() const {
    std::lock_guard lock(mutex_);
    return command_requests_;
  }
  // The most command requests that were under way at once.
  int max_commands_in_flight() const {
    std::lock_guard lock(mutex_);
    return max_commands_in_flight_;
  }
  int commands_in_flight() const {
    std::lock_guard lock(mutex_);
    return commands_in_flight_;
  }

  void set_devices(std::vector<DeviceRecord> devices) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(devices);
  }
  // While held, discovery rounds wait inside the fake until let go.
  void hold_discovery(bool held) {
    {
      std::lock_guard lock(mutex_);
      discovery_held_ = held;
    }
    released_.notify_all();
  }
  void set_discovery_error(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    discovery_error_ = std::move(error);
  }
  void set_screen(const DeviceKey& key, ScreenAnswer answer) {
    std::lock_guard lock(mutex_);
    screens_[key] = std::move(answer);
  }
  // Lets a held request for `key` finish with the key's current answer (a
  // picture when it is still "held").
  void release(const DeviceKey& key) {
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
  int requests_for(const DeviceKey& key) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const ScreenRequest& request : requests_) count += request.key == key ? 1 : 0;
    return count;
  }
  int max_in_flight() const {
    std::lock_guard lock(mutex_);
    return max_in_flight_;
  }
  // The access key hash of every discovery round, in order.
  std::vector<std::string> discover_calls() const {
    std::lock_guard lock(mutex_);
    return discover_calls_;
  }
  // The clock the last discovery round was given (empty before the first).
  MonotonicClock last_discover_clock() const {
    std::lock_guard lock(mutex_);
    return last_discover_clock_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::vector<DeviceRecord> answer_;
  std::optional<std::string> discovery_error_;
  std::map<DeviceKey, ScreenAnswer> screens_;
  std::set<DeviceKey> released_keys_;
  bool shutting_down_ = false;
  bool discovery_held_ = false;
  bool commands_held_ = false;
  std::map<DeviceKey, CommandAnswer> command_answers_;
  std::vector<CommandRequest> command_requests_;
  int commands_in_flight_ = 0;
  int max_commands_in_flight_ = 0;

  lan_protocol::Object command(const DeviceRecord& device, CommandRequest request) {
    std::unique_lock lock(mutex_);
    command_requests_.push_back(std::move(request));
    max_commands_in_flight_ = std::max(max_commands_in_flight_, ++commands_in_flight_);
    released_.wait(lock, [&] { return !commands_held_ || shutting_down_; });
    --commands_in_flight_;
    const CommandAnswer answer = command_answers_.count(device.key()) ? command_answers_[device.key()] : CommandAnswer{};
    if (answer.failure) throw TeacherNetworkError(*answer.failure);
    return answer.reply;
  }
  std::vector<RemoteRequest> remote_requests_;
  CommandAnswer remote_answer_;
  bool remote_held_ = false;
  int grants_ = 0;
  std::vector<int> live_monitors_;
  std::vector<ScreenRequest> requests_;
  std::map<DeviceKey, int> in_flight_;
  int max_in_flight_ = 0;
  std::vector<std::string> discover_calls_;
  MonotonicClock last_discover_clock_;
  std::string default_jpeg_ = solid_jpeg(64, 36, 200);
};

}  // namespace deskmora::testing
