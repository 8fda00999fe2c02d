// The attendance window's date check and texts, the history's rows and the
// room the tools show, without a display.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "console/app/tools/attendance_rules.h"
#include "console/app/tools/history_rows.h"
#include "console/app/tools/room_context.h"
#include "lan_protocol/json_reader.h"
#include "support/classroom_fakes.h"
#include "support/temp_dir.h"

namespace deskmora::testing {
namespace {

namespace lp = lan_protocol;

TEST(AttendanceDate, ReadAsTheStoreWritesDates) {
  struct Case {
    const char* text;
    const char* date;  // nullptr: no date
  };
  const Case cases[] = {
      {"2026-02-03", "2026-02-03"}, {"2026-2-3", "2026-02-03"},  {"2026-1-03", "2026-01-03"},
      {"2026-01-3", "2026-01-03"},  {"2026-12-31", "2026-12-31"}, {"2024-02-29", "2024-02-29"},
      {"2024-2-29", "2024-02-29"},  {"2000-02-29", "2000-02-29"}, {"0001-01-01", "0001-01-01"},
      {"0001-1-1", "0001-01-01"},   {"2026-02-30", nullptr},      {"2026-2-30", nullptr},
      {"2025-02-29", nullptr},      {"1900-02-29", nullptr},      {"2026-04-31", nullptr},
      {"2026-13-01", nullptr},      {"2026-13-1", nullptr},       {"2026-00-10", nullptr},
      {"2026-0-10", nullptr},       {"2026-01-00", nullptr},      {"2026-1-0", nullptr},
      {"0000-01-01", nullptr},      {"", nullptr},                {"26-02-03", nullptr},
      {"02026-02-03", nullptr},     {"2026-002-03", nullptr},     {"2026-02-003", nullptr},
      {"2026/02/03", nullptr},      {"x2026-02-03", nullptr},     {"2026-02-03x", nullptr},
      {"2026-02-03 ", nullptr},     {"2026-02-03-", nullptr},     {"2026--03", nullptr},
      {"2026-+2-03", nullptr},      {"２０２６-02-03", nullptr},  {"2026-0x-03", nullptr},
      {"2026- 2-03", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> date = read_date(c.text);
    if (c.date) {
      EXPECT_EQ(date, std::optional<std::string>(c.date)) << '"' << c.text << '"';
    } else {
      EXPECT_EQ(date, std::nullopt) << '"' << c.text << '"';
    }
  }
}

TEST(AttendanceTexts, SummaryAndProposedFileName) {
  EXPECT_EQ(attendance_summary(0), "พบผู้เรียน 0 คน");
  EXPECT_EQ(attendance_summary(42), "พบผู้เรียน 42 คน");
  EXPECT_EQ(export_file_name("2026-2-3"), "attendance-2026-2-3.csv");
  EXPECT_EQ(date_form_warning("2027-01-03"), "กรุณากรอกวันที่เป็น ปี ค.ศ.-เดือน-วัน เช่น 2027-01-03");
  EXPECT_EQ(export_file_name("วันนี้"), "attendance-วันนี้.csv");
}

TEST(AttendanceTexts, TheExportNoticeNamesTheFileWritten) {
  struct Case {
    std::size_t count;
    const char* path;
    const char* notice;
  };
  for (const Case& c : {Case{0, "/home/ครู/attendance-2026-02-30.csv",
                             "บันทึกรายชื่อ 0 คนแล้ว ลงในไฟล์ /home/ครู/attendance-2026-02-30.csv"},
                        Case{4, "C:\\Users\\ครู\\Desktop\\ห้อง 1.csv",
                             "บันทึกรายชื่อ 4 คนแล้ว ลงในไฟล์ C:\\Users\\ครู\\Desktop\\ห้อง 1.csv"}})
    EXPECT_EQ(export_done_text(c.count, c.path), c.notice) << c.path;
}

struct HistoryCase {
  const char* description;
  const char* entry;  // JSON
  HistoryRow expected;
};

void PrintTo(const HistoryCase& row, std::ostream* out) { *out << row.description; }

class HistoryRows : public ::testing::TestWithParam<HistoryCase> {};

// The teacher's clock in Bangkok (+07:00), whatever zone runs the tests.
LocalTime bangkok(std::time_t t) {
  const std::time_t shifted = t + 7 * 3600;
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &shifted);
#else
  gmtime_r(&shifted, &parts);
#endif
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                   7 * 3600};
}

TEST_P(HistoryRows, FromTheEntry) {
  const auto entry = lp::read_json_object(GetParam().entry);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(history_row(audit_row_of(*entry), bangkok), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HistoryRows,
    ::testing::Values(
        HistoryCase{"batch_message_to_three",
                    R"({"timestamp":"2026-02-03T08:15:00+07:00","action":"message","devices":[
                        {"identity":"a","computer_name":"PC-1","student_name":"","address":"10.0.0.1"},
                        {"identity":"b","computer_name":"PC-2","student_name":"","address":"10.0.0.2"},
                        {"identity":"c","computer_name":"PC-3","student_name":"","address":"10.0.0.3"}],
                        "result":"success","details":"สำเร็จ 3 เครื่อง"})",
                    {"3 ก.พ. 2569 08:15:00 น.", "ส่งข้อความ", "PC-1, PC-2, PC-3", "สำเร็จ", "สำเร็จ 3 เครื่อง"}},
        HistoryCase{"utc_stamp_in_the_teachers_time_past_midnight",
                    R"({"timestamp":"2027-01-02T20:54:36+00:00","action":"restart","devices":[],
                        "result":"failed","details":"PC-1: เชื่อมต่อ PC-1 ไม่สำเร็จ: timed out"})",
                    {"3 ม.ค. 2570 03:54:36 น.", "รีสตาร์ต", "", "ไม่สำเร็จ",
                     "PC-1: เชื่อมต่อ PC-1 ไม่สำเร็จ: เครื่องไม่ตอบกลับภายในเวลาที่กำหนด"}},
        HistoryCase{"empty_name_shows_the_address_and_non_objects_are_left_out",
                    R"({"action":"lock","devices":[{"computer_name":"","address":"10.0.0.9"},"PC-x",7,null,
                        {"computer_name":"PC-4"},{}],"result":"partial","details":"PC-4: หมดเวลา"})",
                    {"", "ล็อกหน้าจอ", "10.0.0.9, PC-4, ", "สำเร็จบางเครื่อง", "PC-4: หมดเวลา"}},
        HistoryCase{"remote_request_with_empty_details",
                    R"({"timestamp":"t","action":"remote_request","devices":[{"computer_name":"PC-1"}],
                        "result":"denied","details":""})",
                    {"t", "ขอสิทธิ์ควบคุม", "PC-1", "ไม่ได้รับอนุญาต", ""}},
        HistoryCase{"remote_request_refused_in_thai_words",
                    R"({"timestamp":"2027-01-03T09:00:00+07:00","action":"remote_request","devices":[],
                        "result":"denied","details":"เชื่อมต่อ PC-1 ไม่สำเร็จ: Connection refused"})",
                    {"3 ม.ค. 2570 09:00:00 น.", "ขอสิทธิ์ควบคุม", "", "ไม่ได้รับอนุญาต",
                     "เชื่อมต่อ PC-1 ไม่สำเร็จ: เครื่องปฏิเสธการเชื่อมต่อ (โปรแกรมฝั่งนักเรียนอาจไม่ได้เปิดอยู่)"}},
        HistoryCase{"unknown_action_and_result_shown_raw_and_devices_not_a_list",
                    R"({"timestamp":"t","action":"wake_on_lan","devices":{"computer_name":"PC-1"},"result":"x"})",
                    {"t", "wake_on_lan", "", "x", ""}},
        HistoryCase{"false_like_members_are_empty",
                    R"({"timestamp":0,"action":false,"devices":[{"computer_name":0,"address":[]}],"result":null,
                        "details":{}})",
                    {"", "", "", "", ""}},
        HistoryCase{"other_values_as_text",
                    R"({"timestamp":1738547700,"action":true,"devices":[{"computer_name":12.5}],"result":[1,"a"],
                        "details":{"k":"v"}})",
                    {"1738547700", "True", "12.5", "[1,\"a\"]", "{\"k\":\"v\"}"}}),
    [](const auto& p) { return std::string(p.param.description); });

TEST(ResultLabels, EveryLoggedResultHasItsThaiWords) {
  const std::pair<const char*, const char*> labels[] = {
      {"success", "สำเร็จ"},          {"partial", "สำเร็จบางเครื่อง"}, {"failed", "ไม่สำเร็จ"},
      {"approved", "นักเรียนอนุญาต"}, {"denied", "ไม่ได้รับอนุญาต"},   {"stopped", "หยุดควบคุมแล้ว"},
      {"Success", "Success"},         {"", ""},
  };
  for (const auto& [result, label] : labels) EXPECT_EQ(result_label(result), label) << result;
}

TEST(HistoryTime, OnlyWholeTimeStampsAreRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"2027-12-31T23:59:59+07:00", "31 ธ.ค. 2570 23:59:59 น."},
      {"2027-01-01T00:00:00-05:00", "1 ม.ค. 2570 12:00:00 น."},
      {"2024-02-29T12:00:00Z", "29 ก.พ. 2567 19:00:00 น."},
      {"2027-06-15T10:30:00+05:30", "15 มิ.ย. 2570 12:00:00 น."},
      {"2025-02-29T12:00:00+07:00", "2025-02-29T12:00:00+07:00"},
      {"2027-01-03 02:54:36+00:00", "2027-01-03 02:54:36+00:00"},
      {"2027-01-03T02:54:36", "2027-01-03T02:54:36"},
      {"2027-01-03T02:54:36+0000", "2027-01-03T02:54:36+0000"},
      {"2027-01-03T24:00:00+00:00", "2027-01-03T24:00:00+00:00"},
      {"2027-01-03T02:54:36+00:00x", "2027-01-03T02:54:36+00:00x"},
  };
  for (const auto& [stamp, shown] : cases) EXPECT_EQ(history_time_text(stamp, bangkok), shown) << stamp;
}

TEST(ActionLabels, EveryLoggedActionHasItsLabel) {
  const std::pair<const char*, const char*> labels[] = {
      {"message", "ส่งข้อความ"},      {"lock", "ล็อกหน้าจอ"},           {"unlock", "ปลดล็อก"},
      {"restart", "รีสตาร์ต"},        {"shutdown", "ปิดเครื่อง"},       {"remote_request", "ขอสิทธิ์ควบคุม"},
      {"remote_control", "ควบคุมระยะไกล"}, {"Message", "Message"},
  };
  for (const auto& [action, label] : labels) EXPECT_EQ(action_label(action), label) << action;
}

class RoomContextTest : public ::testing::Test {
 protected:
  DeviceRecord in_room(int number, std::string room, double seen) {
    DeviceRecord device = make_device(number, seen);
    device.room_name = std::move(room);
    return device;
  }

  TempDir data;
  ClassroomStore store{data.data_dir()};
  double now = 1000.0;
  ClassroomModel model{store, [this] { return now; }};
};

TEST_F(RoomContextTest, TheFirstTargetsRoomOrNone) {
  EXPECT_EQ(room_context(model), std::nullopt);

  // Without a selection: the fresh computer that entered the table first.
  model.apply_round({in_room(1, "Old Lab", now - 13), in_room(2, " Lab B ", now - 2), in_room(3, "Lab C", now)});
  EXPECT_EQ(room_context(model), (RoomContext{"School", " Lab B ", "school|lab b"}));

  // A selection in two rooms: the first selected fresh computer's room.
  const DeviceKey two = make_device(2, 0).key(), three = make_device(3, 0).key();
  model.set_selected(three, true);
  model.set_selected(two, true);
  EXPECT_EQ(room_context(model)->room_key, ClassroomStore::room_key("School", two < three ? "Lab B" : "Lab C"));

  // A selection whose computers are all stale names no room, fresh ones aside.
  model.set_selected(two, false);
  model.set_selected(three, false);
  model.set_selected(make_device(1, 0).key(), true);
  EXPECT_EQ(room_context(model), std::nullopt);
}

}  // namespace
}  // namespace deskmora::testing
