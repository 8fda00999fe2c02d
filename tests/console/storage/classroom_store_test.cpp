#include "console/storage/classroom_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/config/teacher_config.h"
#include "console/platform/line_end.h"
#include "console/platform/rescue_copy.h"
#include "console/storage/classroom_document.h"
#include "console/storage/store_json.h"
#include "lan_protocol/json_reader.h"
#include "storage_test_support.h"

namespace deskmora {
namespace {

namespace lp = lan_protocol;
namespace fs = std::filesystem;
using storage_test::at;
using storage_test::CountingOps;
using storage_test::DeviceSpec;
using storage_test::make_device;
using storage_test::read_file;
using storage_test::remembered_name;
using storage_test::ScratchDir;
using storage_test::write_file;

// Expected file text written with "\n"; the store writes the platform's end.
std::string with_line_end(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += LINE_END;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string compact(const lp::Object& o) { return compact_text(lp::Value(o)); }

lp::Object object_of(std::string_view json) {
  auto o = lp::read_json_object(json);
  EXPECT_TRUE(o.has_value()) << json;
  return o.value_or(lp::Object());
}

class StoreTest : public ::testing::Test {
 protected:
  ClassroomStore open() {
    StoreOptions options;
    options.file_ops = ops_;
    options.clock = [this] { return now_; };
    return ClassroomStore(dir_.path(), options);
  }
  void seed(std::string_view json) { write_file(dir_ / CLASSROOM_FILE_NAME, json); }
  std::string file() const { return read_file(dir_ / CLASSROOM_FILE_NAME); }

  ScratchDir dir_;
  std::shared_ptr<CountingOps> ops_ = std::make_shared<CountingOps>();
  LocalTime now_ = at(2026, 12, 20, 8, 0, 0);
};

// --- loading -------------------------------------------------------------

struct LoadCase {
  const char* description;
  bool present;
  std::string bytes;
  const char* document;  // compact text of the document after loading
};

void PrintTo(const LoadCase& row, std::ostream* out) { *out << row.description; }

class Loading : public StoreTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Loading, GivesTheDocumentAndWritesNothing) {
  const LoadCase& c = GetParam();
  if (c.present) seed(c.bytes);
  ClassroomStore store = open();
  EXPECT_EQ(compact(store.data()), c.document);
  EXPECT_EQ(fs::exists(dir_ / CLASSROOM_FILE_NAME), c.present);
  if (c.present) {
    EXPECT_EQ(file(), c.bytes);
  }
  EXPECT_FALSE(fs::exists(dir_ / CLASSROOM_TEMP_NAME));
  EXPECT_EQ(ops_->renames, 0);
}

constexpr const char* kEmpty = R"({"layouts":{},"devices":{},"attendance":{}})";

INSTANTIATE_TEST_SUITE_P(
    Variants, Loading,
    ::testing::Values(
        LoadCase{"missing", false, "", kEmpty}, LoadCase{"empty_file", true, "", kEmpty},
        LoadCase{"json_list", true, "[1, 2]", kEmpty}, LoadCase{"json_number", true, "5", kEmpty},
        LoadCase{"not_json", true, "{\"layouts\": {", kEmpty},
        LoadCase{"not_utf8", true, "{\"a\": \"\xFF\"}", kEmpty},
        LoadCase{"byte_order_mark", true, "\xEF\xBB\xBF{}", kEmpty},
        LoadCase{"sections_not_objects", true, R"({"layouts": [], "devices": 5, "attendance": "x"})", kEmpty},
        LoadCase{"other_members_kept_in_place", true, R"({"extra": [1, 2.0], "devices": {"d": {"x": 1}}, "note": null})",
                 R"({"extra":[1,2.0],"devices":{"d":{"x":1}},"note":null,"layouts":{},"attendance":{}})"},
        LoadCase{"last_duplicate_wins", true, R"({"layouts": 1, "layouts": {"k": {}}})",
                 R"({"layouts":{"k":{}},"devices":{},"attendance":{}})"}),
    [](const auto& p) { return std::string(p.param.description); });

TEST_F(StoreTest, UnreadableFileLoadsEmpty) {
  fs::create_directory(dir_ / CLASSROOM_FILE_NAME);  // reading a directory fails, even as root
  ClassroomStore store = open();
  EXPECT_EQ(compact(store.data()), kEmpty);
}

// --- a file that could not be read, kept aside ----------------------------

// The rescue copies in the store's directory, by name.
std::vector<std::string> rescue_copies(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".damaged") != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

constexpr const char* kFreshFile = "{\n  \"layouts\": {},\n  \"devices\": {},\n  \"attendance\": {}\n}";

struct DamagedCase {
  const char* description;
  std::string bytes;      // classroom.json's content, when it is a file
  bool directory = false;  // a directory in its place instead
};

void PrintTo(const DamagedCase& row, std::ostream* out) { *out << row.description; }

class DamagedFile : public StoreTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, FirstSaveKeepsItUnderADatedNameAndWritesAFreshDocument) {
  const DamagedCase& c = GetParam();
  if (c.directory) {
    fs::create_directories(dir_.path() / CLASSROOM_FILE_NAME / "inside");
  } else {
    seed(c.bytes);
  }
  ClassroomStore store = open();
  EXPECT_TRUE(store.found_damaged());
  EXPECT_EQ(compact(store.data()), kEmpty);
  EXPECT_EQ(rescue_copies(dir_.path()), std::vector<std::string>{});  // nothing before the first save

  store.save();
  const fs::path kept = dir_.path() / "classroom.damaged-20261220-080000.json";
  ASSERT_EQ(store.damaged_copy(), std::optional<fs::path>(kept));
  if (c.directory) {
    EXPECT_TRUE(fs::is_directory(kept / "inside"));
  } else {
    EXPECT_EQ(read_file(kept), c.bytes);
  }
  EXPECT_EQ(file(), with_line_end(kFreshFile));
  // Only the file found at opening is kept aside, once.
  now_ = at(2026, 12, 21);
  store.save_layout("a|b", 2, 2, {});
  EXPECT_EQ(rescue_copies(dir_.path()), std::vector<std::string>{kept.filename().string()});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedFile,
    ::testing::Values(DamagedCase{"json_list", "[\"old\"]"}, DamagedCase{"not_json", "{\"layouts\": {"},
                    DamagedCase{"not_utf8", "{\"a\": \"\xFF\"}"}, DamagedCase{"empty", ""},
                    DamagedCase{"directory", "", true}),
    [](const auto& p) { return std::string(p.param.description); });

TEST_F(StoreTest, ASecondDamagedFileNeverReplacesAnEarlierRescueCopy) {
  // A copy of the old fixed name, and one from earlier the same second.
  write_file(dir_ / "classroom.damaged.json", "first");
  write_file(dir_ / "classroom.damaged-20261220-080000.json", "second");
  seed("third");
  ClassroomStore(dir_.path(), StoreOptions{[this] { return now_; }, ops_}).save();
  seed("fourth");
  ClassroomStore(dir_.path(), StoreOptions{[this] { return now_; }, ops_}).save();

  EXPECT_EQ(rescue_copies(dir_.path()),
            (std::vector<std::string>{"classroom.damaged-20261220-080000-2.json",
                                      "classroom.damaged-20261220-080000-3.json",
                                      "classroom.damaged-20261220-080000.json", "classroom.damaged.json"}));
  EXPECT_EQ(read_file(dir_ / "classroom.damaged.json"), "first");
  EXPECT_EQ(read_file(dir_ / "classroom.damaged-20261220-080000.json"), "second");
  EXPECT_EQ(read_file(dir_ / "classroom.damaged-20261220-080000-2.json"), "third");
  EXPECT_EQ(read_file(dir_ / "classroom.damaged-20261220-080000-3.json"), "fourth");
}

TEST_F(StoreTest, ASaveThatCannotKeepTheDamagedFileFailsAndReplacesNothing) {
  seed("[\"old\"]");
  ClassroomStore store = open();
  // Every rescue name of this second taken: the copy can't be made.
  for (int n = 1; n <= RESCUE_NAMES_PER_STAMP; ++n) {
    std::string name = "classroom.damaged-20261220-080000";
    if (n > 1) name += "-" + std::to_string(n);
    fs::create_directory(dir_.path() / (name + ".json"));
  }
  EXPECT_THROW(store.save(), fs::filesystem_error);
  EXPECT_EQ(file(), "[\"old\"]");
  EXPECT_EQ(store.damaged_copy(), std::nullopt);
  // Once a name is free the next save keeps the file and goes on.
  fs::remove(dir_.path() / "classroom.damaged-20261220-080000-7.json");
  store.save();
  EXPECT_EQ(read_file(dir_ / "classroom.damaged-20261220-080000-7.json"), "[\"old\"]");
  EXPECT_EQ(file(), with_line_end(kFreshFile));
}

// --- one size limit for reading and writing ------------------------------

TEST_F(StoreTest, AFileAtTheLimitIsReadAndOneByteMoreCountsAsDamagedUnread) {
  struct Case {
    std::size_t size;
    bool damaged;
  };
  const Case cases[] = {{CLASSROOM_MAX_BYTES, false}, {CLASSROOM_MAX_BYTES + 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string head = "{\"pad\": \"";
    std::string bytes = head + std::string(c.size - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(bytes.size(), c.size);
    seed(bytes);
    bytes.clear();
    ClassroomStore store = open();
    EXPECT_EQ(store.found_damaged(), c.damaged);
    EXPECT_EQ(store.data().contains("pad"), !c.damaged);
  }
}

TEST_F(StoreTest, WhatTheStoreWritesItCanReadBack) {
  // The text grows by one byte per byte of an ASCII computer name: a twin
  // store gives the size without it, and so the name that reaches the limit.
  ClassroomStore probe(dir_.path() / "probe");
  probe.save_layout("a|b", 2, 2, {});
  probe.remember_devices(std::vector{make_device({.computer_name = "", .device_id = "d"})});
  const std::size_t fits = CLASSROOM_MAX_BYTES - document_text(probe.data(), LINE_END).size();

  ClassroomStore store = open();
  store.save_layout("a|b", 2, 2, {});
  const std::string before = file();
  EXPECT_THROW(store.remember_devices(
                   std::vector{make_device({.computer_name = std::string(fits + 1, 'x'), .device_id = "d"})}),
               fs::filesystem_error);
  EXPECT_EQ(file(), before);

  store.remember_devices(std::vector{make_device({.computer_name = std::string(fits, 'x'), .device_id = "d"})});
  EXPECT_EQ(fs::file_size(store.path()), CLASSROOM_MAX_BYTES);
  ClassroomStore reread = open();
  EXPECT_FALSE(reread.found_damaged());
  EXPECT_EQ(remembered_name(reread, "d").size(), fits);
}

TEST_F(StoreTest, ConstructorCreatesMissingParents) {
  const fs::path nested = dir_.path() / "a" / "b" / "c";
  StoreOptions options;
  ClassroomStore store(nested, options);
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_EQ(store.path(), nested / "classroom.json");
  EXPECT_EQ(store.audit_path(), nested / "activity-log.jsonl");
  EXPECT_EQ(store.directory(), nested);
}

TEST_F(StoreTest, ConstructorThrowsTheSystemsErrorWhenTheDirectoryCantBeMade) {
  write_file(dir_ / "plain-file", "x");
  for (const fs::path& bad : {dir_.path() / "plain-file", dir_.path() / "plain-file" / "sub"}) {
    try {
      ClassroomStore store(bad);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const fs::filesystem_error& e) {
      EXPECT_TRUE(e.code()) << bad;
      EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
    }
  }
}

// --- the written form ----------------------------------------------------

TEST_F(StoreTest, WrittenFormOfASmallDocument) {
  ClassroomStore store = open();
  const std::string room = ClassroomStore::room_key("School", "Room 1");
  store.save_layout(room, 5, 6, {{"0", "id-a"}, {"7", "school|room 1|pc-02"}});
  const auto device = make_device({.computer_name = "PC-01", .student_name = "สมชาย \"ช\"", .device_id = "id-a"});
  store.remember_devices(std::vector{device});
  store.record_attendance(std::vector{device}, at(2026, 12, 20, 8, 5, 9));
  EXPECT_EQ(file(), with_line_end(R"({
  "layouts": {
    "school|room 1": {
      "rows": 5,
      "columns": 6,
      "seats": {
        "0": "id-a",
        "7": "school|room 1|pc-02"
      }
    }
  },
  "devices": {
    "id-a": {
      "computer_name": "PC-01",
      "school_name": "School",
      "room_name": "Room 1",
      "address": "10.0.0.1"
    }
  },
  "attendance": {
    "2026-12-20": [
      {
        "key": "id-a|สมชาย \"ช\"",
        "student_name": "สมชาย \"ช\"",
        "computer_name": "PC-01",
        "school_name": "School",
        "room_name": "Room 1",
        "address": "10.0.0.1",
        "first_seen": "08:05:09",
        "last_seen": "08:05:09"
      }
    ]
  }
})"));
  // A fresh store reads back the very document, and writes the same bytes.
  const std::string first = file();
  ClassroomStore again = open();
  EXPECT_EQ(again.data(), store.data());
  again.save();
  EXPECT_EQ(file(), first);
}

TEST_F(StoreTest, SaveKeepsOtherMembersAndTheirPlace) {
  seed(R"({"version": 3, "devices": {"b": {"computer_name": "B"}, "a": 1}, "layouts": {}})");
  ClassroomStore store = open();
  store.remember_devices(std::vector{make_device({.computer_name = "B", .device_id = "b"})});
  EXPECT_EQ(compact(object_of(file())),
            R"({"version":3,"devices":{"b":{"computer_name":"B","school_name":"School","room_name":"Room 1",)"
            R"("address":"10.0.0.1"},"a":1},"layouts":{},"attendance":{}})");
}

TEST_F(StoreTest, LoneSurrogateFromAnAgentDoesNotStopSaving) {
  ClassroomStore store = open();
  const auto device = make_device({.computer_name = "PC-\xED\xA0\x80", .device_id = "id-\xED\xB0\x80"});
  store.remember_devices(std::vector{device});
  EXPECT_NE(file().find(R"("id-\udc00")"), std::string::npos);
  ClassroomStore again = open();
  EXPECT_EQ(remembered_name(again, device.identity().text()), device.computer_name);
}

// --- room key --------------------------------------------------------------

TEST(RoomKey, TrimsJoinsAndFolds) {
  struct Case {
    std::string school, room, key;
  };
  const Case cases[] = {
      {"School", "Room 1", "school|room 1"},
      {"  School\t", "\nRoom 1 ", "school|room 1"},
      {"\u00A0School\u3000", "\u2028Room\u205F", "school|room"},
      {"\u200BSchool", "Room\uFEFF", "\u200Bschool|room\uFEFF"},  // not white space
      {"Straße", "GROSS", "strasse|gross"},                      // full folding, not lowercasing
      {"ΣΟΦΙΑΣ", "ﬁ", "σοφιασ|fi"},                              // folding has no final sigma
      {"İstanbul", "", "i\u0307stanbul|"},
      {"โรงเรียนบ้านสวน", "ห้อง ๑", "โรงเรียนบ้านสวน|ห้อง ๑"},
      {"", "", "|"},
      {" ", "  ", "|"},
      {"a|b", "c", "a|b|c"},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassroomStore::room_key(c.school, c.room), c.key) << c.school << "/" << c.room;
}

// --- devices ---------------------------------------------------------------

struct RememberCase {
  const char* description;
  const char* stored;  // the devices section before the call
  int saves;
  const char* after;  // the devices section after the call
};

void PrintTo(const RememberCase& row, std::ostream* out) { *out << row.description; }

class Remembering : public StoreTest, public ::testing::WithParamInterface<RememberCase> {};

TEST_P(Remembering, SavesOnlyOnARealChange) {
  const RememberCase& c = GetParam();
  seed(std::string(R"({"layouts": {}, "devices": )") + c.stored + R"(, "attendance": {}})");
  ClassroomStore store = open();
  const std::vector devices = {
      make_device({.computer_name = "PC-01", .address = "10.0.0.1", .device_id = "a"}),
      make_device({.computer_name = "PC-02", .address = "10.0.0.2", .device_id = "b"}),
  };
  store.remember_devices(devices);
  EXPECT_EQ(ops_->renames, c.saves);
  EXPECT_EQ(compact(store.data().find("devices")->as_object()), c.after);
  if (c.saves) {
    EXPECT_EQ(compact(object_of(file()).find("devices")->as_object()), c.after);
  }
}

#define REC(name, addr) R"({"computer_name":")" name R"(","school_name":"School","room_name":"Room 1","address":")" addr R"("})"

INSTANTIATE_TEST_SUITE_P(
    Cases, Remembering,
    ::testing::Values(
        RememberCase{"new_devices", "{}", 1, R"({"a":)" REC("PC-01", "10.0.0.1") R"(,"b":)" REC("PC-02", "10.0.0.2") "}"},
        RememberCase{"identical", R"({"a":)" REC("PC-01", "10.0.0.1") R"(,"b":)" REC("PC-02", "10.0.0.2") "}", 0,
                     R"({"a":)" REC("PC-01", "10.0.0.1") R"(,"b":)" REC("PC-02", "10.0.0.2") "}"},
        RememberCase{"member_order_differs",
                     R"({"a":{"address":"10.0.0.1","room_name":"Room 1","school_name":"School","computer_name":"PC-01"},)"
                     R"("b":)" REC("PC-02", "10.0.0.2") "}",
                     0,
                     R"({"a":{"address":"10.0.0.1","room_name":"Room 1","school_name":"School","computer_name":"PC-01"},)"
                     R"("b":)" REC("PC-02", "10.0.0.2") "}"},
        RememberCase{"one_address_changed", R"({"b":)" REC("PC-02", "10.0.0.9") R"(,"a":)" REC("PC-01", "10.0.0.1") "}", 1,
                     R"({"b":)" REC("PC-02", "10.0.0.2") R"(,"a":)" REC("PC-01", "10.0.0.1") "}"},
        RememberCase{"extra_member",
                     R"({"a":{"computer_name":"PC-01","school_name":"School","room_name":"Room 1","address":"10.0.0.1","x":""},)"
                     R"("b":)" REC("PC-02", "10.0.0.2") "}",
                     1, R"({"a":)" REC("PC-01", "10.0.0.1") R"(,"b":)" REC("PC-02", "10.0.0.2") "}"},
        RememberCase{"member_missing_and_not_object",
                     R"({"a":{"computer_name":"PC-01","school_name":"School","room_name":"Room 1"},"b":"PC-02"})", 1,
                     R"({"a":)" REC("PC-01", "10.0.0.1") R"(,"b":)" REC("PC-02", "10.0.0.2") "}"},
        RememberCase{"text_versus_number",
                     R"({"a":)" REC("PC-01", "10.0.0.1") R"(,"b":{"computer_name":"PC-02","school_name":"School",)"
                     R"("room_name":"Room 1","address":2}})",
                     1, R"({"a":)" REC("PC-01", "10.0.0.1") R"(,"b":)" REC("PC-02", "10.0.0.2") "}"},
        RememberCase{"others_never_removed", R"({"old":1})", 1,
                     R"({"old":1,"a":)" REC("PC-01", "10.0.0.1") R"(,"b":)" REC("PC-02", "10.0.0.2") "}"}),
    [](const auto& p) { return std::string(p.param.description); });

#undef REC

TEST_F(StoreTest, DeviceMetadata) {
  seed(R"({"devices": {"a": {"computer_name": "PC", "n": 5}, "b": [1], "c": "x"}})");
  ClassroomStore store = open();
  RememberedDevice a;
  a.computer_name = "PC";
  EXPECT_EQ(store.remembered_device(DeviceIdentity("a")), a);
  EXPECT_EQ(store.remembered_device(DeviceIdentity("b")), std::nullopt);
  EXPECT_EQ(store.remembered_device(DeviceIdentity("c")), std::nullopt);
  EXPECT_EQ(store.remembered_device(DeviceIdentity("unknown")), std::nullopt);
  EXPECT_EQ(store.remembered_device(DeviceIdentity("A")), std::nullopt);
}

TEST_F(StoreTest, RememberedUnderTheLoweredNameIdentity) {
  ClassroomStore store = open();
  const auto device = make_device({.computer_name = "PC-Ä", .school_name = "Sch", .room_name = "R2"});
  store.remember_devices(std::vector{device});
  EXPECT_EQ(remembered_name(store, "sch|r2|pc-ä"), "PC-Ä");
}

// --- layouts -------------------------------------------------------------

struct GetLayoutCase {
  const char* description;
  const char* stored;  // the value under the room key, or nullptr for none
  int rows;
  int columns;
  TextMap seats;
};

void PrintTo(const GetLayoutCase& row, std::ostream* out) { *out << row.description; }

class GettingLayout : public StoreTest, public ::testing::WithParamInterface<GetLayoutCase> {};

TEST_P(GettingLayout, DefaultsAndClamps) {
  const GetLayoutCase& c = GetParam();
  if (c.stored) seed(std::string(R"({"layouts": {"k": )") + c.stored + "}}");
  ClassroomStore store = open();
  const std::string before = compact(store.data());
  const Layout layout = store.get_layout("k");
  EXPECT_EQ(layout.rows, c.rows);
  EXPECT_EQ(layout.columns, c.columns);
  EXPECT_EQ(layout.seats, c.seats);
  EXPECT_EQ(compact(store.data()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GettingLayout,
    ::testing::Values(GetLayoutCase{"unknown_room", nullptr, 5, 6, {}},
                    GetLayoutCase{"stored", R"({"rows": 3, "columns": 4, "seats": {"11": "a", "0": "b"}})", 3, 4,
                                  {{"11", "a"}, {"0", "b"}}},
                    GetLayoutCase{"clamped", R"({"rows": 0, "columns": 40})", 1, 12, {}},
                    GetLayoutCase{"clamped_far", R"({"rows": -5, "columns": 1e300})", 1, 12, {}},
                    GetLayoutCase{"huge_integer", R"({"rows": 123456789012345678901234567890, "columns": 2})", 12, 2, {}},
                    GetLayoutCase{"rows_unreadable", R"({"rows": "abc", "columns": 4, "seats": {"1": "a"}})", 5, 6,
                                  {{"1", "a"}}},
                    GetLayoutCase{"columns_null", R"({"rows": 3, "columns": null})", 5, 6, {}},
                    GetLayoutCase{"columns_nan", R"({"rows": 3, "columns": NaN})", 5, 6, {}},
                    GetLayoutCase{"columns_list", R"({"rows": 3, "columns": [4]})", 5, 6, {}},
                    GetLayoutCase{"integer_readings", R"({"rows": " 3 ", "columns": 4.9})", 3, 4, {}},
                    GetLayoutCase{"true_is_one", R"({"rows": true, "columns": false})", 1, 1, {}},
                    GetLayoutCase{"only_columns", R"({"columns": 3})", 5, 3, {}},
                    GetLayoutCase{"not_an_object", R"("5x6")", 5, 6, {}},
                    GetLayoutCase{"seats_not_object", R"({"rows": 2, "columns": 2, "seats": ["a"]})", 2, 2, {}},
                    GetLayoutCase{"seats_as_text", R"({"seats": {"3": 5, "1": null, "2": true}})", 5, 6,
                                  {{"3", "5"}, {"1", ""}, {"2", "True"}}}),
    [](const auto& p) { return std::string(p.param.description); });

struct SaveLayoutCase {
  const char* description;
  std::int64_t rows;
  std::int64_t columns;
  TextMap seats;
  const char* stored;
};

void PrintTo(const SaveLayoutCase& row, std::ostream* out) { *out << row.description; }

class SavingLayout : public StoreTest, public ::testing::WithParamInterface<SaveLayoutCase> {};

TEST_P(SavingLayout, ClampsAndFiltersSeats) {
  const SaveLayoutCase& c = GetParam();
  ClassroomStore store = open();
  store.save_layout("k", c.rows, c.columns, c.seats);
  EXPECT_EQ(ops_->renames, 1);
  EXPECT_EQ(compact(store.data().find("layouts")->as_object()), std::string(R"({"k":)") + c.stored + "}");
  EXPECT_EQ(compact(object_of(file()).find("layouts")->as_object()), std::string(R"({"k":)") + c.stored + "}");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavingLayout,
    ::testing::Values(
        SaveLayoutCase{"filter", 3, 4, {{"11", "a"}, {"12", "b"}, {"x", "c"}, {"5", ""}, {"0", "d"}},
                       R"({"rows":3,"columns":4,"seats":{"11":"a","0":"d"}})"},
        SaveLayoutCase{"clamped", 0, 99, {{"0", "a"}, {"11", "b"}, {"12", "c"}},
                       R"({"rows":1,"columns":12,"seats":{"0":"a","11":"b"}})"},
        SaveLayoutCase{"clamped_high", 40, 40, {{"143", "a"}, {"144", "b"}},
                       R"({"rows":12,"columns":12,"seats":{"143":"a"}})"},
        SaveLayoutCase{"digits_only", 2, 2,
                       {{"03", "a"}, {"\u0663", "b"}, {"-1", "c"}, {"+1", "d"}, {"", "e"}, {" 1", "f"}, {"1.0", "g"},
                        {"99999999999999999999999", "h"}},
                       R"({"rows":2,"columns":2,"seats":{"03":"a"}})"},
        SaveLayoutCase{"no_seats", 5, 6, {}, R"({"rows":5,"columns":6,"seats":{}})"}),
    [](const auto& p) { return std::string(p.param.description); });

TEST_F(StoreTest, SaveLayoutReplacesTheRoomInPlace) {
  ClassroomStore store = open();
  store.save_layout("a", 2, 2, {{"0", "x"}});
  store.save_layout("b", 3, 3, {});
  store.save_layout("a", 4, 4, {{"1", "y"}});
  EXPECT_EQ(compact(store.data().find("layouts")->as_object()),
            R"({"a":{"rows":4,"columns":4,"seats":{"1":"y"}},"b":{"rows":3,"columns":3,"seats":{}}})");
  EXPECT_EQ(store.get_layout("a"), (Layout{4, 4, {{"1", "y"}}}));
  EXPECT_EQ(ops_->renames, 3);
}

// --- attendance ------------------------------------------------------------

struct Recording {
  LocalTime when;
  std::vector<DeviceSpec> devices;
};

struct AttendanceCase {
  const char* description;
  std::vector<Recording> recordings;
  int saves;
  // Rows of 2026-12-20 as "student/computer/address/first/last".
  std::vector<std::string> rows;
};

void PrintTo(const AttendanceCase& row, std::ostream* out) { *out << row.description; }

class RecordingAttendance : public StoreTest, public ::testing::WithParamInterface<AttendanceCase> {};

TEST_P(RecordingAttendance, RowsPerStudentAndComputer) {
  const AttendanceCase& c = GetParam();
  ClassroomStore store = open();
  for (const Recording& r : c.recordings) {
    std::vector<DeviceRecord> devices;
    for (const auto& spec : r.devices) devices.push_back(make_device(spec));
    store.record_attendance(devices, r.when);
  }
  EXPECT_EQ(ops_->renames, c.saves);
  std::vector<std::string> got;
  for (const AttendanceRow& row : store.attendance_rows("2026-12-20"))
    got.push_back(row.student_name + "/" + row.computer_name + "/" + row.address + "/" + row.first_seen + "/" +
                  row.last_seen);
  EXPECT_EQ(got, c.rows);
  // The date's list exists even when nobody qualified.
  ASSERT_NE(store.data().find("attendance")->as_object().find("2026-12-20"), nullptr);
}

const LocalTime k0800 = at(2026, 12, 20, 8, 0, 0);
const LocalTime k0930 = at(2026, 12, 20, 9, 30, 5);

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingAttendance,
    ::testing::Values(
        AttendanceCase{"same_student_twice",
                       {{k0800, {{.computer_name = "PC-01", .student_name = "Somchai", .address = "10.0.0.1"}}},
                        {k0930,
                         {{.computer_name = "PC-01",
                           .student_name = "Somchai",
                           .room_name = "Room 1",
                           .address = "10.0.0.9"}}}},
                       2,
                       {"Somchai/PC-01/10.0.0.9/08:00:00/09:30:05"}},
        AttendanceCase{"first_names_stay",
                       {{k0800, {{.computer_name = "PC-01", .student_name = "Somchai", .device_id = "d1"}}},
                        {k0930, {{.computer_name = "PC-NEW", .student_name = "SOMCHAI", .device_id = "d1"}}}},
                       2,
                       {"Somchai/PC-01/10.0.0.1/08:00:00/09:30:05"}},
        AttendanceCase{"letter_case_folded",
                       {{k0800,
                         {{.computer_name = "PC-01", .student_name = "Straße"},
                          {.computer_name = "PC-01", .student_name = "STRASSE"}}}},
                       1,
                       {"Straße/PC-01/10.0.0.1/08:00:00/08:00:00"}},
        AttendanceCase{"two_computers",
                       {{k0800,
                         {{.computer_name = "PC-01", .student_name = "Somchai"},
                          {.computer_name = "PC-02", .student_name = "Somchai", .address = "10.0.0.2"}}}},
                       1,
                       {"Somchai/PC-01/10.0.0.1/08:00:00/08:00:00", "Somchai/PC-02/10.0.0.2/08:00:00/08:00:00"}},
        AttendanceCase{"two_students_one_computer",
                       {{k0800, {{.computer_name = "PC-01", .student_name = "Mali"}}},
                        {k0930, {{.computer_name = "PC-01", .student_name = "Anan"}}}},
                       2,
                       {"Mali/PC-01/10.0.0.1/08:00:00/08:00:00", "Anan/PC-01/10.0.0.1/09:30:05/09:30:05"}},
        AttendanceCase{"empty_name_or_logged_out",
                       {{k0800,
                         {{.computer_name = "PC-01", .student_name = ""},
                          {.computer_name = "PC-02", .student_name = "Mali", .logged_in = false}}}},
                       0,
                       {}},
        AttendanceCase{"nobody_at_all", {{k0800, {}}}, 0, {}}),
    [](const auto& p) { return std::string(p.param.description); });

TEST_F(StoreTest, AttendanceRowBytesAndRowKey) {
  ClassroomStore store = open();
  store.record_attendance(std::vector{make_device({.computer_name = "PC-01", .student_name = "  Straße "})}, k0800);
  EXPECT_EQ(compact(store.data().find("attendance")->as_object()),
            R"({"2026-12-20":[{"key":"school|room 1|pc-01|  strasse ","student_name":"  Straße ",)"
            R"("computer_name":"PC-01","school_name":"School","room_name":"Room 1","address":"10.0.0.1",)"
            R"("first_seen":"08:00:00","last_seen":"08:00:00"}]})");
}

TEST_F(StoreTest, RecordingUsesTheClockWhenNoTimeIsGiven) {
  now_ = at(2027, 1, 2, 23, 59, 58);
  ClassroomStore store = open();
  store.record_attendance(std::vector{make_device({.computer_name = "PC", .student_name = "A"})});
  const auto rows = store.attendance_rows("2027-01-02");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first_seen, "23:59:58");
}

TEST_F(StoreTest, SixtyOneDatesKeepTheLatestSixty) {
  ClassroomStore store = open();
  const auto student = std::vector{make_device({.computer_name = "PC", .student_name = "A"})};
  // Day 2 .. 61 of 2026 (Jan 2 .. Mar 2), then Jan 1: the older one goes at once.
  std::vector<std::string> dates;
  for (int i = 0; i < 60; ++i) {
    LocalTime t = at(2026, 1 + (i + 1) / 31, 1 + (i + 1) % 31);
    if (t.month == 2 && t.day > 28) t = at(2026, 3, t.day - 28);
    store.record_attendance(student, t);
    dates.push_back(date_text(t));
  }
  const auto& attendance = store.data().find("attendance")->as_object();
  ASSERT_EQ(attendance.size(), 60u);
  store.record_attendance(student, at(2026, 1, 1));
  EXPECT_EQ(attendance.size(), 60u);
  EXPECT_EQ(attendance.find("2026-01-01"), nullptr);

  // A 61st later date drops the oldest.
  store.record_attendance(student, at(2026, 6, 1));
  EXPECT_EQ(attendance.size(), 60u);
  EXPECT_EQ(attendance.find(dates.front()), nullptr);
  EXPECT_NE(attendance.find(dates[1]), nullptr);
  EXPECT_NE(attendance.find("2026-06-01"), nullptr);
  EXPECT_EQ(compact(object_of(file()).find("attendance")->as_object()), compact(attendance));
}

TEST_F(StoreTest, NoQualifyingDeviceNeitherPrunesNorSavesButTheEmptyListLaterReachesTheFile) {
  ClassroomStore store = open();
  const auto student = std::vector{make_device({.computer_name = "PC", .student_name = "A"})};
  for (int day = 1; day <= 28; ++day) store.record_attendance(student, at(2026, 2, day));
  for (int day = 1; day <= 31; ++day) store.record_attendance(student, at(2026, 3, day));
  store.record_attendance(student, at(2026, 4, 1));
  const int saves = ops_->renames;
  const auto& attendance = store.data().find("attendance")->as_object();
  ASSERT_EQ(attendance.size(), 60u);

  store.record_attendance(std::vector{make_device({.computer_name = "PC", .student_name = ""})}, at(2026, 4, 2));
  EXPECT_EQ(ops_->renames, saves);
  EXPECT_EQ(attendance.size(), 61u);
  EXPECT_NE(attendance.find("2026-02-01"), nullptr);
  const lp::Object before = object_of(file());
  EXPECT_EQ(before.find("attendance")->as_object().find("2026-04-02"), nullptr);

  store.save_layout("k", 1, 1, {});
  const lp::Object saved = object_of(file());
  const lp::Value* list = saved.find("attendance")->as_object().find("2026-04-02");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(*list, lp::Value(lp::Array()));
}

TEST_F(StoreTest, HandEditedAttendance) {
  seed(R"({"attendance": {
    "2026-12-20": [5, {"key": "school|room 1|pc|a", "student_name": "A", "first_seen": "07:00:00"}, "x"],
    "2026-12-21": {"not": "a list"},
    "2026-12-22": [{"key": 7, "student_name": 8, "first_seen": 9.5, "school_name": null}]
  }})");
  ClassroomStore store = open();
  EXPECT_EQ(store.attendance_rows("2026-12-21").size(), 0u);
  const auto odd = store.attendance_rows("2026-12-22");
  ASSERT_EQ(odd.size(), 1u);
  AttendanceRow expected;
  expected.student_name = "8";
  expected.first_seen = "9.5";
  EXPECT_EQ(odd[0], expected);

  const auto device = std::vector{make_device({.computer_name = "PC", .student_name = "A"})};
  store.record_attendance(device, at(2026, 12, 20, 9, 0, 0));
  store.record_attendance(device, at(2026, 12, 21, 9, 0, 0));
  const auto& attendance = store.data().find("attendance")->as_object();
  // The stray elements stay; the found row is updated in place.
  EXPECT_EQ(compact_text(*attendance.find("2026-12-20")),
            R"([5,{"key":"school|room 1|pc|a","student_name":"A","first_seen":"07:00:00","last_seen":"09:00:00",)"
            R"("address":"10.0.0.1"},"x"])");
  EXPECT_EQ(store.attendance_rows("2026-12-21").size(), 1u);
}

TEST_F(StoreTest, AttendanceRowsFilterByRoomAndSort) {
  seed(R"({"attendance": {"2026-12-20": [
    {"student_name": "B", "school_name": " School ", "room_name": "ROOM 1", "first_seen": "08:00:00", "computer_name": "1"},
    {"student_name": "A", "school_name": "School", "room_name": "Room 2", "first_seen": "08:00:00"},
    {"student_name": "A", "school_name": "school", "room_name": "room 1", "first_seen": "08:00:00", "computer_name": "2"},
    {"student_name": "C", "school_name": "School", "room_name": "Room 1", "first_seen": "07:59:59"},
    {"student_name": "B", "school_name": "School", "room_name": "Room 1", "first_seen": "08:00:00", "computer_name": "3"},
    {"student_name": "Z", "room_name": "Room 1"}
  ]}})");
  ClassroomStore store = open();
  const auto names = [](const std::vector<AttendanceRow>& rows) {
    std::string out;
    for (const auto& r : rows) out += r.student_name + r.computer_name + " ";
    return out;
  };
  EXPECT_EQ(names(store.attendance_rows("2026-12-20", ClassroomStore::room_key("School", "Room 1"))), "C A2 B1 B3 ");
  EXPECT_EQ(names(store.attendance_rows("2026-12-20")), "Z C A A2 B1 B3 ");
  EXPECT_EQ(names(store.attendance_rows("2026-12-20", "|room 1")), "Z ");
  EXPECT_EQ(names(store.attendance_rows("2026-12-20", "nowhere|x")), "");
  EXPECT_EQ(names(store.attendance_rows("2026-12-19")), "");
  EXPECT_EQ(names(store.attendance_rows(" 2026-12-20")), "");
}

// --- CSV export ------------------------------------------------------------

constexpr const char* kHeader = "\xEF\xBB\xBF" "วันที่,ชื่อผู้เรียน,ชื่อเครื่อง,โรงเรียน,ห้อง,IP,เวลาแรก,เวลาล่าสุด\r\n";

TEST_F(StoreTest, ExportWritesTheDialect) {
  ClassroomStore store = open();
  store.record_attendance(std::vector{make_device({.computer_name = "PC,1", .student_name = " Somchai \"Joe\""})},
                          at(2026, 12, 20, 8, 0, 0));
  store.record_attendance(std::vector{make_device({.computer_name = "PC-2", .student_name = "=HYPERLINK(\"x\")",
                                                   .address = "10.0.0.2"})},
                          at(2026, 12, 20, 9, 0, 0));
  const fs::path out = dir_ / "out.csv";
  EXPECT_EQ(store.export_attendance_csv(out, "2026-12-20"), 2u);
  EXPECT_EQ(read_file(out), std::string(kHeader) +
                                "2026-12-20,\" Somchai \"\"Joe\"\"\",\"PC,1\",School,Room 1,10.0.0.1,08:00:00,08:00:00\r\n"
                                "2026-12-20,\"'=HYPERLINK(\"\"x\"\")\",PC-2,School,Room 1,10.0.0.2,09:00:00,09:00:00\r\n");
  // The room filter applies; an unknown date gives the header alone.
  EXPECT_EQ(store.export_attendance_csv(out, "2026-12-20", "other|room"), 0u);
  EXPECT_EQ(read_file(out), kHeader);
  EXPECT_EQ(store.export_attendance_csv(out, "2026-12-19"), 0u);
  EXPECT_EQ(read_file(out), kHeader);
}

TEST_F(StoreTest, ExportFailureIsTheSystemsError) {
  ClassroomStore store = open();
  fs::create_directory(dir_ / "taken");
  EXPECT_THROW(store.export_attendance_csv(dir_ / "taken", "2026-12-20"), fs::filesystem_error);
  EXPECT_THROW(store.export_attendance_csv(dir_ / "missing" / "x.csv", "2026-12-20"), fs::filesystem_error);
}

}  // namespace
}  // namespace deskmora

#ifndef _WIN32
namespace deskmora {
namespace {

// Sets or unsets environment variables for one test and restores them.
class Environment {
 public:
  void set(const char* name, const char* value) {
    remember(name);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  void remember(const char* name) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DefaultDirectory, OpensInTheDataDirectory) {
  storage_test::ScratchDir dir;
  Environment env;
  env.set("PROGRAMDATA", nullptr);
  env.set("LOCALAPPDATA", dir.path().c_str());
  ClassroomStore store;
  EXPECT_EQ(store.directory(), dir.path() / APP_DIR_NAME);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / APP_DIR_NAME));
  EXPECT_FALSE(std::filesystem::exists(store.path()));
}

TEST(DefaultDirectory, ThrowsWhenTheDataDirectoryCantBeCreated) {
  storage_test::ScratchDir dir;
  storage_test::write_file(dir / "file", "x");
  Environment env;
  env.set("PROGRAMDATA", nullptr);
  env.set("LOCALAPPDATA", (dir.path() / "file").c_str());
  EXPECT_THROW(ClassroomStore(), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace deskmora
#endif
