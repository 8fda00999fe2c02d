// The activity history on real widgets under Xvfb: an empty table without a
// log, and the newest 300 lines of a longer one, bad lines left out, read
// back from the table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/app/tools/history_window.h"
#include "console/storage/activity_log.h"
#include "console/app/tools/tool_table.h"
#include "tools_fixture.h"

namespace deskmora::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class HistoryTest : public ToolsTest {
 protected:
  AuditHistoryWindow& open_window() {
    tools->open_audit_history();
    EXPECT_EQ(tools->history_windows().size(), 1u);
    return *tools->history_windows().back();
  }
};

TEST_F(HistoryTest, NoLogGivesAnEmptyTable) {
  AuditHistoryWindow& window = open_window();
  EXPECT_EQ(tk({"wm", "title", window.window().path()}), "ประวัติคำสั่งและสิทธิ์ • Deskmora v1.0.4");
  EXPECT_EQ(geometry_of(window.window()), "1080x650");
  EXPECT_EQ(tk({"wm", "minsize", window.window().path()}), "800 480");
  EXPECT_EQ(ui::Widget(*interp, window.window().path() + ".heading").cget("-text"),
            "ประวัติคำสั่งและการช่วยเหลือระยะไกล");
  std::vector<std::string> headings;
  for (const char* column : {"time", "action", "devices", "result", "details"})
    headings.push_back(ui::to_utf8(window.table().call({"heading", column, "-text"}).get()));
  EXPECT_EQ(headings, (std::vector<std::string>{"วันเวลา", "คำสั่ง", "เครื่องเป้าหมาย", "ผล", "รายละเอียด"}));
  EXPECT_TRUE(table_rows(window.table()).empty());
}

TEST_F(HistoryTest, TheNewest300LinesNewestFirstWithoutTheBadOnes) {
  {
    std::filesystem::create_directories(store->audit_path().parent_path());
    std::ofstream log(store->audit_path(), std::ios::binary);
    for (int line = 1; line <= 310; ++line) {
      if (line == 295) {
        log << "{\"timestamp\":\"broken\"\n";
      } else if (line == 300) {
        log << "[1,2]\n";
      } else if (line == 305) {
        log << "\n";
      } else {
        log << "{\"timestamp\":\"t" << line << "\",\"action\":\"unlock\",\"devices\":[],\"result\":\"success\","
            << "\"details\":\"สำเร็จ 0 เครื่อง\"}\n";
      }
    }
  }
  DeviceRecord nameless = make_device(3, 0);
  nameless.computer_name.clear();
  store->audit(LogAction::message, std::vector{make_device(1, 0), make_device(2, 0), nameless}, "partial",
               "PC-2: หมดเวลา");
  store->audit(LogAction::remote_request, std::vector{make_device(4, 0)}, "denied");
  // A line of an action this console does not know, as another version of
  // it may have written.
  lan_protocol::Object unknown = read_audit_entries(store->audit_path(), 1).front();
  unknown.set("action", lan_protocol::Value("wake_on_lan"));
  unknown.set("devices", lan_protocol::Value(lan_protocol::Array{}));
  unknown.set("result", lan_protocol::Value("success"));
  unknown.set("details", lan_protocol::Value("x"));
  {
    std::ofstream log(store->audit_path(), std::ios::binary | std::ios::app);
    log << audit_line(unknown, "\n");
  }

  // The teacher's zone, whatever zone runs the tests.
  const char* saved_zone = std::getenv("TZ");
  const std::optional<std::string> zone = saved_zone ? std::optional<std::string>(saved_zone) : std::nullopt;
  setenv("TZ", "Asia/Bangkok", 1);
  tzset();
  AuditHistoryWindow& window = open_window();
  if (zone) {
    setenv("TZ", zone->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  const Rows rows = table_rows(window.table());
  // Lines 14 to 313, less the three bad ones among them.
  ASSERT_EQ(rows.size(), 297u);
  // The entries' time in Thai words, read in the console's zone.
  const std::string when = "3 ก.พ. 2569 08:30:00 น.";
  EXPECT_EQ(rows[0], (std::vector<std::string>{when, "wake_on_lan", "", "สำเร็จ", "x"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{when, "ขอสิทธิ์ควบคุม", "PC-4", "ไม่ได้รับอนุญาต", ""}));
  EXPECT_EQ(rows[2],
            (std::vector<std::string>{when, "ส่งข้อความ", "PC-1, PC-2, 10.9.0.3", "สำเร็จบางเครื่อง", "PC-2: หมดเวลา"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"t310", "ปลดล็อก", "", "สำเร็จ", "สำเร็จ 0 เครื่อง"}));
  EXPECT_EQ(rows.back()[0], "t14");
}

}  // namespace
}  // namespace deskmora::testing
