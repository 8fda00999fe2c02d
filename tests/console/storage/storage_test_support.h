// Shared pieces of the storage tests: scratch directories, device records,
// file reading, and file operations that count saves or fail on demand.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "console/model/device_record.h"
#include "console/platform/atomic_file.h"
#include "console/storage/classroom_store.h"
#include "support/failing_ops.h"

namespace deskmora::storage_test {

namespace fs = std::filesystem;

// The computer name `store` remembers for `identity`; empty when none.
inline std::string remembered_name(const ClassroomStore& store, std::string_view identity) {
  return store.remembered_device(DeviceIdentity(std::string(identity))).value_or(RememberedDevice{}).computer_name.value_or("");
}

// A fresh directory under the system's temporary directory, removed again.
class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> serial{0};
    std::random_device rd;
    path_ = fs::temp_directory_path() /
            ("deskmora-storage-" + std::to_string(rd()) + "-" + std::to_string(serial.fetch_add(1)));
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct DeviceSpec {
  std::string computer_name = {};
  std::string student_name = {};
  bool logged_in = true;
  std::string school_name = "School";
  std::string room_name = "Room 1";
  std::string address = "10.0.0.1";
  std::string device_id = {};
};

inline DeviceRecord make_device(const DeviceSpec& s) {
  DeviceRecord d;
  d.address = s.address;
  d.port = 47832;
  d.computer_name = s.computer_name;
  d.school_name = s.school_name;
  d.room_name = s.room_name;
  d.student_name = s.student_name;
  d.logged_in = s.logged_in;
  d.app_version = "2.0";
  d.device_id = s.device_id;
  return d;
}

inline LocalTime at(int year, int month, int day, int hour = 8, int minute = 0, int second = 0, int offset = 7 * 3600) {
  return LocalTime{year, month, day, hour, minute, second, offset};
}

// The platform's operations, counting completed replaces.
class CountingOps : public FileOps {
 public:
  void rename_over(const fs::path& from, const fs::path& to) override {
    FileOps::rename_over(from, to);
    ++renames;
  }
  int renames = 0;
};

// Saves that fail on demand, shared with the config tests.
using testing::FailingOps;
using testing::FaultAt;

}  // namespace deskmora::storage_test
