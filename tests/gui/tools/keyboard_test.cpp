// The classroom tools from the keyboard: Tab follows each window from the
// top (and the picker's search, list and buttons in that order), and Return
// in the attendance date field shows that date.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/app/tools/attendance_window.h"
#include "console/app/tools/seating_map.h"
#include "console/app/tools/tool_table.h"
#include "console/ui/keyboard_focus.h"
#include "tools_fixture.h"

namespace deskmora::testing {
namespace {

class ToolsKeyboardTest : public ToolsTest {
 protected:
  // `window`'s Tab order, checked against its reading order.
  std::vector<std::string> tab_order(const ui::Widget& window) {
    ManualTimers::serve_tk();
    tk({"update"});
    const std::vector<std::string> reached = tab_sequence(*interp, window.path());
    EXPECT_EQ(reading_order_break(*interp, reached), "") << window.path();
    return reached;
  }
};

TEST_F(ToolsKeyboardTest, TabFollowsEachWindowFromTheTop) {
  // As the main window's theme installs it.
  ui::install_focus_ring(*interp);
  discovered(lab(3));
  tools->open_attendance();
  AttendanceWindow& attendance = *tools->attendance_windows().back();
  const std::string a = attendance.window().path();
  EXPECT_EQ(tab_order(attendance.window()),
            (std::vector<std::string>{a + ".header.export", a + ".filter.date", a + ".filter.show", a + ".table"}));
  // Tab from the date field rings the button it reaches.
  tk({"focus", "-force", a + ".filter.date"});
  tk({"update"});
  tk({"event", "generate", a + ".filter.date", "<Tab>"});
  tk({"update"});
  EXPECT_EQ(ui::focus_ring_target(*interp, a), a + ".filter.show");
  screenshot(attendance.window(), "keyboard-focus-ring.png");

  tools->open_seating_map();
  SeatingMapWindow& map = *tools->seating_maps().back();
  const std::string m = map.window().path();
  std::vector<std::string> expected{m + ".header.edit", m + ".controls.rows", m + ".controls.columns",
                                    m + ".controls.apply", m + ".controls.arrange", m + ".controls.clear"};
  for (int seat = 0; seat < 30; ++seat) expected.push_back(m + ".seats.seat" + std::to_string(seat));
  EXPECT_EQ(tab_order(map.window()), expected);

  // The picker, while it is open over the map.
  ui::Widget(*interp, map.edit_toggle().path()).call({"invoke"});
  const std::string p = DevicePicker::path_over(map.window());
  std::vector<std::string> in_picker;
  ToolsDialogDriver driver(*interp, {meanwhile([&] { in_picker = tab_order(ui::Widget(*interp, p)); }),
                                     cancel_picker()});
  ui::Widget(*interp, map.seat_button(0).path()).call({"invoke"});
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(in_picker, (std::vector<std::string>{p + ".search.entry", p + ".list", p + ".buttons.choose",
                                                 p + ".buttons.cancel"}));
}

TEST_F(ToolsKeyboardTest, ReturnInTheDateFieldShowsThatDate) {
  discovered(lab(2));
  store->record_attendance(std::vector{make_device(9, 0)}, LocalTime{2026, 2, 2, 14, 0, 0, 7 * 3600});
  tools->open_attendance();
  AttendanceWindow& window = *tools->attendance_windows().back();
  struct Case {
    const char* key;
    const char* typed;
    const char* shown;  // the entry afterwards
    std::size_t rows;
  };
  for (const Case c : {Case{"<Return>", "2026-2-2", "2026-02-02", 1}, Case{"<KP_Enter>", "2026-02-03", "2026-02-03", 2},
                       Case{"<Return>", "2026-01-05", "2026-01-05", 0}}) {
    window.date_var.set(c.typed);
    tk({"focus", "-force", window.date_entry().path()});
    tk({"update"});
    tk({"event", "generate", window.date_entry().path(), c.key});
    tk({"update"});
    EXPECT_EQ(window.date_var.get(), c.shown) << c.key << " " << c.typed;
    EXPECT_EQ(table_rows(window.table()).size(), c.rows) << c.key << " " << c.typed;
  }
}

}  // namespace
}  // namespace deskmora::testing
