// The states the crash-safety child saves, shared by the child and the test
// so that the test can rebuild state k and compare bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/model/device_record.h"
#include "console/storage/classroom_store.h"

namespace deskmora::storage_test {

inline constexpr const char* CRASH_ROOM = "school|room 1";

// 200 computers: enough to make each save tens of kilobytes, so that kills
// land in the middle of writes too.
inline std::vector<DeviceRecord> crash_devices() {
  std::vector<DeviceRecord> devices;
  for (int i = 0; i < 200; ++i) {
    DeviceRecord d;
    d.address = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    d.port = 47832;
    d.computer_name = "LAB-PC-" + std::to_string(i);
    d.school_name = "โรงเรียนทดสอบ";
    d.room_name = "ห้อง " + std::to_string(i % 10);
    d.logged_in = true;
    d.student_name = "นักเรียน " + std::to_string(i);
    d.device_id = "device-" + std::to_string(i);
    devices.push_back(d);
  }
  return devices;
}

// Makes the store's document state k (every state has its number in seat 0).
inline void save_crash_state(ClassroomStore& store, std::int64_t k) {
  TextMap seats;
  seats.set("0", "state-" + std::to_string(k));
  for (std::int64_t s = 1; s <= k % 40; ++s) seats.set(std::to_string(s), "device-" + std::to_string((k + s) % 200));
  store.save_layout(CRASH_ROOM, 1 + k % 12, 12, seats);
}

}  // namespace deskmora::storage_test
