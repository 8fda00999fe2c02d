// The remembered devices stay within their bound: the oldest go first, those
// of earlier lessons before this lesson's, and never one a seat names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/storage/classroom_store.h"
#include "storage_test_support.h"

namespace deskmora::storage_test {
namespace {

std::string record_json(const std::string& name) {
  return R"({"computer_name":")" + name + R"(","school_name":"School","room_name":"Room 1","address":"10.0.0.1"})";
}

// classroom.json with devices old-0 .. old-(count-1), in that order, and one
// room whose seat 1 names `seated`.
std::string document(int count, const std::string& seated) {
  std::string devices;
  for (int i = 0; i < count; ++i) {
    if (i > 0) devices += ",";
    devices += "\"old-" + std::to_string(i) + "\":" + record_json("OLD-" + std::to_string(i));
  }
  return R"({"layouts":{"school|room 1":{"rows":5,"columns":6,"seats":{"1":")" + seated + R"("}}},"devices":{)" +
         devices + R"(},"attendance":{}})";
}

std::vector<std::string> identities(const ClassroomStore& store) {
  std::vector<std::string> out;
  for (const auto& [identity, record] : store.data().find("devices")->as_object()) out.push_back(identity);
  return out;
}

bool remembers(const ClassroomStore& store, const std::string& identity) {
  return store.data().find("devices")->as_object().contains(identity);
}

TEST(RememberedDevices, PastTheBoundTheOldestGoExceptASeatedOne) {
  ScratchDir dir;
  write_file(dir / "classroom.json", document(static_cast<int>(MAX_REMEMBERED_DEVICES), "old-1"));
  ClassroomStore store(dir.path());
  std::vector<DeviceRecord> lesson;
  for (int i = 0; i < 3; ++i) {
    lesson.push_back(make_device({.computer_name = "NEW-" + std::to_string(i), .device_id = "new-" + std::to_string(i)}));
  }
  store.remember_devices(lesson);

  EXPECT_EQ(identities(store).size(), MAX_REMEMBERED_DEVICES);
  EXPECT_TRUE(remembers(store, "old-1")) << "a seat names it";
  for (const char* gone : {"old-0", "old-2", "old-3"}) EXPECT_FALSE(remembers(store, gone)) << gone;
  for (const char* kept : {"old-4", "new-0", "new-1", "new-2"}) EXPECT_TRUE(remembers(store, kept)) << kept;

  // What was saved reads back the same: the file holds the bound too.
  ClassroomStore reopened(dir.path());
  EXPECT_EQ(identities(reopened), identities(store));
}

TEST(RememberedDevices, EarlierLessonsGoBeforeThisOnesAndKeptOnesNever) {
  ScratchDir dir;
  write_file(dir / "classroom.json", document(4, "old-0"));
  ClassroomStore store(dir.path());
  // old-1 and old-2 answer in this lesson; old-3 did not.
  const std::vector<DeviceRecord> seen = {
      make_device({.computer_name = "OLD-1", .device_id = "old-1"}),
      make_device({.computer_name = "OLD-2", .device_id = "old-2"}),
  };
  store.remember_devices(seen);

  struct Case {
    std::size_t limit;
    std::vector<std::string> left;
  };
  // Each limit applied to what the one before left.
  const Case cases[] = {
      {4, {"old-0", "old-1", "old-2", "old-3"}},  // within the bound: nothing goes
      {3, {"old-0", "old-1", "old-2"}},           // old-3, of an earlier lesson, goes first
      {2, {"old-0", "old-2"}},                    // then this lesson's oldest
      {1, {"old-0", "old-2"}},                    // old-0 is seated and old-2 kept: over the bound rather than lost
  };
  for (const Case& c : cases) {
    store.prune_remembered_devices(c.limit, std::span(seen).subspan(1));
    EXPECT_EQ(identities(store), c.left) << "limit " << c.limit;
  }
}

}  // namespace
}  // namespace deskmora::storage_test
