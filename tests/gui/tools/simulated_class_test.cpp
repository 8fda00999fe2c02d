// A lesson against a simulated classroom of 24 student agents (inside the
// private network namespace): real discovery answers fill the table, the
// teacher arranges the seating map, students log out, in and leave, the
// attendance is exported and the history read, all through the windows'
// own widgets. With DESKMORA_SCREENSHOT_DIR set, the three windows are
// photographed there (seating-map.png, attendance.png, history.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/app/classroom/classroom_network.h"
#include "console/app/tools/tool_table.h"
#include "lan_protocol/crypto.h"
#include "support/test_ports.h"
#include "tools/agent_sim/launcher/sim_process.h"
#include "tools_fixture.h"

namespace deskmora::testing {
namespace {

namespace fs = std::filesystem;

constexpr int COUNT = 24;
constexpr const char* SCHOOL = "โรงเรียนสาธิตเดสก์โมรา";
constexpr const char* ROOM = "ห้องคอมพิวเตอร์ 1";

class SimulatedClassTest : public ToolsTest {
 protected:
  void SetUp() override {
    if (!agent_sim::inside_private_namespace())
      GTEST_SKIP() << "needs the private network namespace: run under scripts/netns-run";
    ToolsTest::SetUp();
    // No main window stands behind the tools here; the empty root would.
    tk({"wm", "withdraw", "."});
    hash_ = lan_protocol::hex_lower(lan_protocol::sha256("seating map lesson key"));
    config_.access_key_hash = hash_;
    sim_ = std::make_unique<agent_sim::SimProcess>(std::vector<std::string>{
        "--key-hash", hash_, "--count", std::to_string(COUNT), "--base-address", "127.0.70.1", "--discovery-port",
        "0", "--control-port", std::to_string(test_port(982))});
    config_.discovery_port = sim_->discovery_port();
  }

  // One discovery round on the LAN, applied as the main window applies it.
  void round() {
    classroom->apply_round(network_.discover(config_, classroom->clock()));
  }

  const DeviceRecord& named(const std::string& name) const {
    for (const auto& [key, entry] : classroom->devices())
      if (entry.record.computer_name == name) return entry.record;
    throw std::runtime_error("no computer " + name);
  }

  void control(const std::string& command) { ASSERT_TRUE(sim_->control(command)) << command; }

  std::string hash_;
  TeacherConfig config_;
  LanNetwork network_;
  std::unique_ptr<agent_sim::SimProcess> sim_;
};

TEST_F(SimulatedClassTest, ALessonWithTheSeatingMapAttendanceAndHistory) {
  round();
  ASSERT_EQ(classroom->devices().size(), static_cast<std::size_t>(COUNT));

  // The seating map of the room the first computer reports.
  tools->open_seating_map();
  ASSERT_EQ(tools->seating_maps().size(), 1u);
  SeatingMapWindow& map = *tools->seating_maps().front();
  EXPECT_EQ(map.room().room_key, ClassroomStore::room_key(SCHOOL, ROOM));
  ui::Widget(*interp, map.control("arrange").path()).call({"invoke"});
  ASSERT_EQ(map.seats().size(), static_cast<std::size_t>(COUNT));
  const Layout stored = ClassroomStore(data.data_dir()).get_layout(map.room().room_key);
  EXPECT_EQ(stored.seats, map.seats());
  // Seat n holds LAB-PC(n+1): the names sort as they are numbered.
  EXPECT_EQ(map.seat_button(2).cget("-text"), "โต๊ะ 3\nLAB-PC03\nAnna Schmidt");
  EXPECT_EQ(map.seat_button(3).cget("-text"), "โต๊ะ 4\nLAB-PC04\nรอนักเรียนล็อกอิน");

  // PC02 logs out, PC04 logs in, PC06 goes away for good.
  today.minute = 34;
  today.second = 12;
  control("logout 2");
  control("login 4 ด.ญ. ปรียา ทองคำ");
  control("away 6");
  now += 4;
  round();
  timers.advance(1500ms);
  EXPECT_EQ(map.seat_button(1).cget("-text"), "โต๊ะ 2\nLAB-PC02\nรอนักเรียนล็อกอิน");
  EXPECT_EQ(map.seat_button(1).cget("-bg"), NAVY);
  EXPECT_EQ(map.seat_button(3).cget("-text"), "โต๊ะ 4\nLAB-PC04\nด.ญ. ปรียา ทองคำ");
  EXPECT_EQ(map.seat_button(3).cget("-bg"), SEAT_LOGGED_IN);
  now += 26;
  round();
  timers.advance(1500ms);
  EXPECT_EQ(map.seat_button(5).cget("-text"), "โต๊ะ 6\nLAB-PC06\nออฟไลน์");
  // A click on a present computer opens its live view.
  ui::Widget(*interp, map.seat_button(0).path()).call({"invoke"});
  ASSERT_EQ(live_views.size(), 1u);
  EXPECT_EQ(live_views[0], named("LAB-PC01").key());
  screenshot(map.window(), "seating-map.png");

  // Attendance: everyone who logged in today, PC04's late login included.
  today.minute = 41;
  today.second = 5;
  tools->open_attendance();
  AttendanceWindow& attendance = *tools->attendance_windows().front();
  const auto rows = table_rows(attendance.table());
  EXPECT_EQ(rows.size(), 19u);  // 18 at the start, and PC04
  EXPECT_EQ(attendance.summary_var.get(), "พบผู้เรียน 19 คน");
  const fs::path csv = data.root() / "attendance-today.csv";
  ToolsDialogDriver driver(*interp, {save_as(csv.string()), press("ok")});
  ui::Widget(*interp, attendance.window().path() + ".header.export").call({"invoke"});
  EXPECT_TRUE(driver.done());
  const std::string bytes = read_text(csv);
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(bytes.find("2026-02-03,ด.ญ. ปรียา ทองคำ,LAB-PC04,โรงเรียนสาธิตเดสก์โมรา,ห้องคอมพิวเตอร์ 1,127.0.70.4,"
                       "08:34:12,08:41:05\r\n"),
            std::string::npos);
  EXPECT_NE(bytes.find(",LAB-PC01,โรงเรียนสาธิตเดสก์โมรา,ห้องคอมพิวเตอร์ 1,127.0.70.1,08:30:00,08:41:05\r\n"),
            std::string::npos);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 20);
  screenshot(attendance.window(), "attendance.png");

  // The history of what the teacher sent to this class.
  const std::vector<DeviceRecord> all = classroom->devices().records();
  today.minute = 42;
  store->audit(LogAction::message, all, "success", "สำเร็จ 23 เครื่อง");
  today.minute += 3;
  store->audit(LogAction::lock, all, "partial", "LAB-PC06: เชื่อมต่อ LAB-PC06 ไม่สำเร็จ: timed out");
  today.minute += 3;
  store->audit(LogAction::remote_request, std::vector{named("LAB-PC03")}, "denied", "นักเรียนปฏิเสธคำขอ");
  today.minute += 3;
  store->audit(LogAction::remote_control, std::vector{named("LAB-PC01")}, "approved", "เริ่มควบคุมไม่เกิน 15 นาที");
  today.minute += 3;
  store->audit(LogAction::remote_control, std::vector{named("LAB-PC01")}, "stopped", "ครูหยุดการควบคุม");
  today.minute += 3;
  store->audit(LogAction::unlock, all, "success", "สำเร็จ 23 เครื่อง");
  tools->open_audit_history();
  AuditHistoryWindow& history = *tools->history_windows().front();
  const auto lines = table_rows(history.table());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0][1], "ปลดล็อก");
  EXPECT_EQ(lines[1][2], "LAB-PC01");
  // What the teacher reads, while the file keeps the system's words.
  EXPECT_EQ(lines[1][3], "หยุดควบคุมแล้ว");
  EXPECT_EQ(lines[4][4], "LAB-PC06: เชื่อมต่อ LAB-PC06 ไม่สำเร็จ: เครื่องไม่ตอบกลับภายในเวลาที่กำหนด");
  EXPECT_EQ(lines[4][3], "สำเร็จบางเครื่อง");
  EXPECT_EQ(std::count(lines[5][2].begin(), lines[5][2].end(), ','), COUNT - 2);  // PC06 is gone
  screenshot(history.window(), "history.png");
}

}  // namespace
}  // namespace deskmora::testing
