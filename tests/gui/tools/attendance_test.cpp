// The attendance window on real widgets under Xvfb: today's rows of the
// target's room recorded at opening, the date check, a failed record that
// still shows its rows, and the export through Tk's own save dialog, read
// back byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/app/tools/attendance_rules.h"
#include "console/app/tools/attendance_window.h"
#include "console/app/tools/tool_table.h"
#include "tools_fixture.h"

namespace deskmora::testing {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

constexpr const char* HEADER = "\xEF\xBB\xBF" "วันที่,ชื่อผู้เรียน,ชื่อเครื่อง,โรงเรียน,ห้อง,IP,เวลาแรก,เวลาล่าสุด\r\n";

class AttendanceTest : public ToolsTest {
 protected:
  // 08:30:00: PC-1 and PC-2 of Lab 1 logged in, and recorded by the round.
  // 08:31:10: PC-3 and PC-6 (Student 1 again) logged in too, PC-5 at the
  // login screen and PC-4 in Lab 2: within 30 s, so the rounds recorded
  // none of them.
  void lesson() {
    discovered(lab(2));
    now += 5;
    today.minute = 31;
    today.second = 10;
    DeviceRecord again = make_device(6, 0);
    again.student_name = "Student 1";
    DeviceRecord other_room = make_device(4, 0);
    other_room.room_name = "Lab 2";
    discovered({make_device(1, 0), make_device(2, 0), make_device(3, 0), again, other_room, make_device(5, 0, false)});
  }

  static const Rows& lab_rows() {
    static const Rows rows{{"Student 1", "PC-1", "Lab 1", "10.9.0.1", "08:30:00", "08:31:10"},
                           {"Student 2", "PC-2", "Lab 1", "10.9.0.2", "08:30:00", "08:31:10"},
                           {"Student 1", "PC-6", "Lab 1", "10.9.0.6", "08:31:10", "08:31:10"},
                           {"Student 3", "PC-3", "Lab 1", "10.9.0.3", "08:31:10", "08:31:10"}};
    return rows;
  }

  AttendanceWindow& open_window() {
    tools->open_attendance();
    EXPECT_EQ(tools->attendance_windows().size(), 1u);
    return *tools->attendance_windows().back();
  }

  void show(AttendanceWindow& window, std::string date) {
    window.date_var.set(date);
    ui::Widget(*interp, window.window().path() + ".filter.show").call({"invoke"});
  }
  void export_button(AttendanceWindow& window) {
    ui::Widget(*interp, window.window().path() + ".header.export").call({"invoke"});
  }
};

TEST_F(AttendanceTest, OpensOnTodayWithTheTargetsRoomRecordedAtThatMoment) {
  lesson();
  AttendanceWindow& window = open_window();
  EXPECT_EQ(tk({"wm", "title", window.window().path()}), "ระบบเช็กชื่อ • Deskmora v1.0.4");
  EXPECT_EQ(geometry_of(window.window()), "980x650");
  EXPECT_EQ(tk({"wm", "minsize", window.window().path()}), "760 480");
  EXPECT_EQ(window.date_entry().call({"get"}).str(), "2026-02-03");
  // The field's form in Thai words, beside it.
  EXPECT_EQ(tk({window.date_entry().path() + "_label", "cget", "-text"}), "วันที่ (ปี ค.ศ.-เดือน-วัน)");
  EXPECT_EQ(window.room_key(), "school|lab 1");
  std::vector<std::string> headings;
  for (const char* column : {"student", "computer", "room", "address", "first", "last"})
    headings.push_back(ui::to_utf8(window.table().call({"heading", column, "-text"}).get()));
  // The file's words for the columns the file has too, the address in Thai.
  EXPECT_EQ(headings,
            (std::vector<std::string>{"ชื่อผู้เรียน", "ชื่อเครื่อง", "ห้อง", "ที่อยู่เครื่อง", "เวลาแรก", "เวลาล่าสุด"}));
  EXPECT_FALSE(window.empty_shown());
  // Every computer of the table was recorded: one student on two computers
  // is two rows, and the other room's student is recorded but not shown.
  EXPECT_EQ(table_rows(window.table()), lab_rows());
  EXPECT_EQ(window.summary_var.get(), "พบผู้เรียน 4 คน");
  EXPECT_EQ(store->attendance_rows("2026-02-03", "school|lab 2").size(), 1u);
}

TEST_F(AttendanceTest, WithoutAFreshTargetEveryRoomIsShown) {
  lesson();
  now += 13;  // still in the table, no longer a target
  AttendanceWindow& window = open_window();
  EXPECT_EQ(window.room_key(), "");
  EXPECT_EQ(table_rows(window.table()).size(), 5u);
  EXPECT_EQ(window.summary_var.get(), "พบผู้เรียน 5 คน");
}

TEST_F(AttendanceTest, TheDateIsCheckedAndOnlyTodayIsRecorded) {
  lesson();
  store->record_attendance(std::vector{make_device(9, 0)}, LocalTime{2026, 2, 2, 14, 0, 0, 7 * 3600});
  AttendanceWindow& window = open_window();
  struct Case {
    const char* date;
    bool warned;
    std::size_t rows;        // when not warned
    const char* shown;       // in the entry afterwards, when not warned
    const char* last_seen;   // of today's first student afterwards
  };
  const Rows yesterday{{"Student 9", "PC-9", "Lab 1", "10.9.0.9", "14:00:00", "14:00:00"}};
  for (const Case c : {Case{"2026-02-02", false, 1, "2026-02-02", "08:31:10"},
                       // Today without the zeros is today.
                       Case{"2026-2-3", false, 4, "2026-02-03", "08:33:10"},
                       Case{"2026-02-30", true, 0, "", "08:33:10"}, Case{"", true, 0, "", "08:33:10"},
                       Case{"x2026-02-03", true, 0, "", "08:33:10"},
                       Case{"2026-02-03 08:00", true, 0, "", "08:33:10"},
                       Case{" 2026-02-03 ", false, 4, "2026-02-03", "08:38:10"}}) {
    // The clock moves on: a date shown as today records again.
    ++today.minute;
    const Rows before = table_rows(window.table());
    const std::string summary_before = window.summary_var.get();
    ToolsDialogDriver driver(*interp, c.warned ? std::vector{press("ok")} : std::vector<ToolStep>{});
    show(window, c.date);
    pump_for(20ms);
    EXPECT_EQ(store->attendance_rows("2026-02-03")[0].last_seen, c.last_seen) << c.date;
    if (c.warned) {
      EXPECT_EQ(driver.seen(), std::vector<std::string>{"warning box over " + window.window().path() +
                                                        ": วันที่ไม่ถูกต้อง: กรุณากรอกวันที่เป็น ปี ค.ศ.-เดือน-วัน เช่น 2026-02-03"})
          << c.date;
      EXPECT_EQ(table_rows(window.table()), before) << c.date;
      EXPECT_EQ(window.summary_var.get(), summary_before) << c.date;
      EXPECT_EQ(window.date_var.get(), c.date);
      continue;
    }
    EXPECT_TRUE(driver.seen().empty()) << c.date;
    const Rows rows = table_rows(window.table());
    EXPECT_EQ(rows.size(), c.rows) << c.date;
    EXPECT_EQ(window.summary_var.get(), "พบผู้เรียน " + std::to_string(c.rows) + " คน") << c.date;
    EXPECT_EQ(window.date_var.get(), c.shown) << c.date;
    if (std::string(c.date) == "2026-02-02") {
      EXPECT_EQ(rows, yesterday);
    }
  }
  // Only the opening and the two todays were records: last_seen of a
  // student still logged in is that of the last one, first_seen that of
  // the opening.
  const Rows today_rows = table_rows(window.table());
  ASSERT_EQ(today_rows.size(), 4u);
  EXPECT_EQ(today_rows[0][5], "08:38:10");
  EXPECT_EQ(today_rows[0][4], "08:30:00");
  EXPECT_EQ(store->attendance_rows("2026-2-3").size(), 0u);
}

TEST_F(AttendanceTest, ADayWithoutRowsSaysSoInTheTable) {
  lesson();
  AttendanceWindow& window = open_window();
  struct Case {
    const char* date;
    bool empty;
  };
  // Back and forth: the words go as soon as there are rows again.
  for (const Case c : {Case{"2026-02-02", true}, Case{"2026-02-03", false}, Case{"2026-1-1", true},
                       Case{"2026-02-30", true} /* refused: the table stays as it was */, Case{"2026-02-03", false}}) {
    ToolsDialogDriver driver(*interp, read_date(c.date) ? std::vector<ToolStep>{} : std::vector{press("ok")});
    show(window, c.date);
    pump_for(20ms);
    EXPECT_EQ(window.empty_shown(), c.empty) << c.date;
    EXPECT_EQ(table_rows(window.table()).empty(), c.empty) << c.date;
    const ui::Widget label(*interp, window.table().path() + ".empty");
    EXPECT_EQ(mapped(label), c.empty) << c.date;
    if (!c.empty) continue;
    EXPECT_EQ(label.cget("-text"), "ไม่มีนักเรียนล็อกอินในวันนี้");
    // In the table's body, below its headings, whole.
    const int table_height = std::stoi(window.table().winfo("height"));
    const int y = std::stoi(label.winfo("y"));
    EXPECT_GT(y, 20) << c.date;
    EXPECT_LE(y + std::stoi(label.winfo("height")), table_height) << c.date;
    EXPECT_GE(std::stoi(label.winfo("width")), std::stoi(label.winfo("reqwidth"))) << c.date;
    if (std::string(c.date) == "2026-02-02") screenshot(window.window(), "attendance-empty-day.png");
  }
}

// What saves the store after today's record failed to.
enum class LaterSave { showing_today_again, discovery_round, seating_map };

struct LaterSaveCase {
  const char* description;
  LaterSave save;
};

void PrintTo(const LaterSaveCase& row, std::ostream* out) { *out << row.description; }

class AttendanceLaterSave : public AttendanceTest, public ::testing::WithParamInterface<LaterSaveCase> {
 protected:
  void save_later(AttendanceWindow& window) {
    switch (GetParam().save) {
      case LaterSave::showing_today_again: show(window, "2026-02-03"); break;
      // A round retries the save that failed.
      case LaterSave::discovery_round: discovered(lab(2)); break;
      case LaterSave::seating_map: tools->open_seating_map(); tools->seating_maps().back()->auto_arrange(); break;
    }
  }
};

TEST_P(AttendanceLaterSave, AFailedRecordStillShowsTheRowsAndSaysWhyUntilItIsWritten) {
  auto ops = std::make_shared<FailingRenames>();
  build(ops);
  lesson();
  ops->failing = true;
  AttendanceWindow& window = open_window();
  EXPECT_EQ(table_rows(window.table()), lab_rows());
  const std::string failed =
      "พบผู้เรียน 4 คน • บันทึกการเช็กชื่อไม่ได้ เพราะดิสก์เต็ม ลบไฟล์ที่ไม่ใช้ให้มีที่ว่างก่อน";
  EXPECT_EQ(window.summary_var.get(), failed);
  EXPECT_EQ(window.summary_label().cget("-fg"), AMBER);
  // A later save that fails too: still not on disk.
  save_later(window);
  EXPECT_EQ(window.summary_var.get(), failed);
  EXPECT_EQ(window.summary_label().cget("-fg"), AMBER);
  // The store kept the record and writes it with its next save.
  ops->failing = false;
  save_later(window);
  EXPECT_EQ(window.summary_var.get(), "พบผู้เรียน 4 คน");
  EXPECT_EQ(window.summary_label().cget("-fg"), NOTICE_TEXT);
  EXPECT_EQ(ClassroomStore(data.data_dir()).attendance_rows("2026-02-03", "school|lab 1").size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Saves, AttendanceLaterSave,
                         ::testing::Values(LaterSaveCase{"showing_today_again", LaterSave::showing_today_again},
                                           LaterSaveCase{"a_discovery_round", LaterSave::discovery_round},
                                           LaterSaveCase{"the_seating_map_saving", LaterSave::seating_map}),
                         [](const auto& p) { return std::string(p.param.description); });

struct ExportCase {
  const char* description;
  const char* date;         // typed before exporting
  const char* in_file;      // the date the file's lines give
  const char* typed_name;   // in the save dialog; nullptr cancels
  bool failing;             // the file system refuses the write
  const char* proposed;     // the dialog's proposed name
  const char* box;          // the box that follows, if any
  std::size_t data_lines;   // in the file written
};

void PrintTo(const ExportCase& row, std::ostream* out) { *out << row.description; }

class ExportTest : public AttendanceTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportTest, WritesTheTypedDatesRowsWhereTheTeacherSays) {
  const ExportCase& c = GetParam();
  auto ops = std::make_shared<FailingRenames>();
  build(ops);
  lesson();
  AttendanceWindow& window = open_window();
  window.date_var.set(c.date);
  const fs::path folder = data.root() / "exports";
  fs::create_directories(folder);
  std::vector<ToolStep> script{c.typed_name ? save_as((folder / c.typed_name).string()) : cancel_save()};
  if (c.box) script.push_back(press("ok"));
  ops->failing = c.failing;
  ToolsDialogDriver driver(*interp, script);
  export_button(window);
  EXPECT_TRUE(driver.done());

  std::vector<std::string> expected{std::string("save ส่งออกรายชื่อ: ") + c.proposed + " (CSV (*.csv))"};
  const fs::path written = folder / "attendance.csv";
  if (c.box) {
    std::string box = c.box;
    if (const auto at = box.find("$path"); at != std::string::npos) box.replace(at, 5, written.string());
    expected.push_back(box.replace(box.find("$window"), 7, window.window().path()));
  }
  EXPECT_EQ(driver.seen(), expected);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  if (!c.typed_name || c.failing) {
    EXPECT_TRUE(left.empty()) << "nothing written, nothing left behind";
    return;
  }
  EXPECT_EQ(left, std::vector<std::string>{"attendance.csv"});
  std::string bytes = HEADER;
  const Rows rows = lab_rows();
  for (std::size_t i = 0; i < c.data_lines; ++i) {
    bytes += std::string(c.in_file) + "," + rows[i][0] + "," + rows[i][1] + ",School,Lab 1," + rows[i][3] + "," +
             rows[i][4] + "," + rows[i][5] + "\r\n";
  }
  EXPECT_EQ(read_text(written), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExportTest,
    ::testing::Values(
        // Tk adds the default extension to a name typed without one.
        ExportCase{"today", "2026-02-03", "2026-02-03", "attendance", false, "attendance-2026-02-03.csv",
                   "information box over $window: ส่งออกสำเร็จ: บันทึกรายชื่อ 4 คนแล้ว ลงในไฟล์ $path", 4},
        ExportCase{"today_without_the_zeros", "2026-2-3", "2026-02-03", "attendance.csv", false,
                   "attendance-2026-02-03.csv",
                   "information box over $window: ส่งออกสำเร็จ: บันทึกรายชื่อ 4 คนแล้ว ลงในไฟล์ $path",
                   4},
        ExportCase{"a_bad_date_writes_the_header_only", "2026-02-30", "2026-02-30", "attendance.csv", false,
                   "attendance-2026-02-30.csv",
                   "information box over $window: ส่งออกสำเร็จ: บันทึกรายชื่อ 0 คนแล้ว ลงในไฟล์ $path",
                   0},
        ExportCase{"cancelled", "2026-02-03", "2026-02-03", nullptr, false, "attendance-2026-02-03.csv", nullptr, 0},
        ExportCase{"refused", "2026-02-03", "2026-02-03", "attendance.csv", true, "attendance-2026-02-03.csv",
                   "error box over $window: ส่งออกไม่สำเร็จ: บันทึกไฟล์ $path ไม่ได้ เพราะดิสก์เต็ม "
                   "ลบไฟล์ที่ไม่ใช้ให้มีที่ว่างก่อน",
                   0}),
    [](const auto& p) { return std::string(p.param.description); });

}  // namespace
}  // namespace deskmora::testing
