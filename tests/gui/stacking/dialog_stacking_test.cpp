// Which window a question or box stands above, with a window manager
// stacking the windows as on the teacher's desktop: each belongs to the
// window the teacher acted in (main window, maximized live view, seating
// map, attendance) and shows above it, never under another window.
#include <cstdlib>
#include <string>
#include <vector>

#include "console/app/live_view/live_view.h"
#include "console/app/tools/attendance_window.h"
#include "console/app/tools/seating_map.h"
#include "support/console_fixture.h"
#include "support/dialog_driver.h"

namespace deskmora::testing {
namespace {

enum class ActedIn { main_window, live_view, full_screen_live_view, seating_map, attendance };

struct StackingCase {
  const char* name;
  ActedIn acted_in;
  // The titles of the dialogs that open, in order: a question answered yes
  // is followed by its result box.
  std::vector<std::string> titles;
};

void PrintTo(const StackingCase& row, std::ostream* out) { *out << row.name; }

// How one dialog stood when it was open.
struct Standing {
  std::string title;
  std::string parent;     // the window it was made over
  std::string transient;  // its window manager's master
  bool above = false;     // stacked above the window the teacher acted in
  bool topmost = false;   // above every window of the console
};

class DialogStackingTest : public ConsoleTest, public ::testing::WithParamInterface<StackingCase> {
 protected:
  // Notes how the box open now stands, and leaves it open.
  DialogStep note_standing(const std::string& acted_in) {
    return while_box_open([this, acted_in] {
      const SeenDialog& box_seen = driver->seen().back();
      const std::string box =
          box_seen.parent == "." ? std::string(".__tk__messagebox") : box_seen.parent + ".__tk__messagebox";
      ManualTimers::serve_tk();
      Standing standing{box_seen.title, box_seen.parent, tk({"wm", "transient", box}),
                        tk({"wm", "stackorder", box, "isabove", acted_in}) == "1", false};
      const std::string order = tk({"wm", "stackorder", "."});
      standing.topmost = order.size() >= box.size() && order.compare(order.size() - box.size(), box.size(), box) == 0;
      standings.push_back(standing);
      if (const char* shots = std::getenv("DESKMORA_SCREENSHOT_DIR")) {
        const std::string file = std::string(shots) + "/" + GetParam().name + "-" + std::to_string(standings.size());
        const std::string command = "import -window root '" + file + ".png'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
      }
    });
  }

  std::unique_ptr<DialogDriver> driver;
  std::vector<Standing> standings;
};

TEST_P(DialogStackingTest, TheDialogBelongsToTheWindowActedInAndStandsAboveIt) {
  const StackingCase& row = GetParam();
  open_window_with_key();
  std::vector<DeviceRecord> room{make_device(1, now), make_device(2, now)};
  // What the live view asks for stays on this machine.
  room[0].address = "127.0.0.1";
  room[0].port = 9;
  window->apply_devices(room);

  std::string acted_in = ".";
  std::string button;
  std::vector<DialogStep> steps;
  switch (row.acted_in) {
    case ActedIn::main_window:
      button = card_of(room[0].key())->parts().buttons[1].path();
      steps = {note_standing(acted_in), no()};
      break;
    case ActedIn::live_view:
    case ActedIn::full_screen_live_view: {
      window->open_live_view(room[0].key());
      LiveView* view = window->live_views().newest();
      ASSERT_NE(view, nullptr);
      acted_in = view->window().path();
      timers.advance(100ms);  // the view maximizes itself after 80 ms
      ASSERT_TRUE(pump_until([&] { return std::stoi(tk({"winfo", "width", acted_in})) > 1500; }))
          << "the view is maximized over the main window";
      if (row.acted_in == ActedIn::full_screen_live_view) {
        view->toggle_fullscreen();
        ASSERT_TRUE(pump_until([&] { return std::stoi(tk({"winfo", "height", acted_in})) == 1000; }))
            << "the view covers the whole screen";
      }
      button = view->restart_button().path();
      steps = {note_standing(acted_in), yes(), note_standing(acted_in), dismiss()};
      break;
    }
    case ActedIn::seating_map: {
      window->open_seating_map();
      ASSERT_FALSE(window->tools().seating_maps().empty());
      SeatingMapWindow* map = window->tools().seating_maps().back();
      acted_in = map->window().path();
      button = map->seat_button(map->shown_rows() * map->shown_columns() - 1).path();
      steps = {note_standing(acted_in), dismiss()};
      break;
    }
    case ActedIn::attendance: {
      window->open_attendance();
      ASSERT_FALSE(window->tools().attendance_windows().empty());
      AttendanceWindow* attendance = window->tools().attendance_windows().back();
      acted_in = attendance->window().path();
      attendance->date_var.set("2026-13-40");
      button = acted_in + ".filter.show";
      steps = {note_standing(acted_in), dismiss()};
      break;
    }
  }
  // The teacher's click brings the window up and gives it the keyboard.
  ASSERT_TRUE(pump_until([&] { return tk({"winfo", "viewable", acted_in}) == "1"; }));
  tk({"raise", acted_in});
  tk({"focus", "-force", acted_in});
  ManualTimers::serve_tk();

  driver = std::make_unique<DialogDriver>(*interp, std::move(steps));
  tk({button, "invoke"});
  ASSERT_TRUE(drain_until([&] { return driver->done() && network.commands_in_flight() == 0 && events.size() == 0; }));
  EXPECT_EQ(driver->unexpected(), 0);

  ASSERT_EQ(standings.size(), row.titles.size());
  for (std::size_t i = 0; i < standings.size(); ++i) {
    SCOPED_TRACE(standings[i].title);
    EXPECT_EQ(standings[i].title, row.titles[i]);
    EXPECT_EQ(standings[i].parent, acted_in);
    EXPECT_EQ(standings[i].transient, acted_in);
    EXPECT_TRUE(standings[i].above) << "stacking: " << tk({"wm", "stackorder", "."});
    EXPECT_TRUE(standings[i].topmost) << "stacking: " << tk({"wm", "stackorder", "."});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DialogStackingTest,
    ::testing::Values(StackingCase{"main_window", ActedIn::main_window, {"ยืนยันรีสตาร์ต"}},
                      StackingCase{"maximized_live_view", ActedIn::live_view, {"ยืนยันรีสตาร์ต", "รีสตาร์ต"}},
                      StackingCase{"full_screen_live_view", ActedIn::full_screen_live_view,
                                   {"ยืนยันรีสตาร์ต", "รีสตาร์ต"}},
                      StackingCase{"seating_map", ActedIn::seating_map, {"โต๊ะว่าง"}},
                      StackingCase{"attendance", ActedIn::attendance, {"วันที่ไม่ถูกต้อง"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace deskmora::testing
