// The main window's bars and card area as a newcomer sees them: texts,
// colours, fonts, paddings and where each widget sits.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "console/ui/theme.h"
#include "main_window/root_configures.h"
#include "support/console_fixture.h"

namespace deskmora::testing {
namespace {

std::string thai(int size, bool bold = true) { return ui::font(FONT_THAI, size, bold).str(); }
std::string latin(int size) { return ui::font(FONT_LATIN, size, true).str(); }

struct OptionCase {
  const char* path;
  const char* option;
  std::string expected;
};

// Built after Tcl is up: font descriptions are Tcl lists.
std::vector<OptionCase> option_cases() {
  return {
    // Header bar
    {".header", "-bg", PANEL},
    {".header", "-padx", "24"},
    {".header", "-pady", "17"},
    {".header.title.brand", "-text", "DESKMORA"},
    {".header.title.brand", "-fg", "#60a5fa"},
    {".header.title.brand", "-font", latin(12)},
    {".header.title.heading", "-text", "มอนิเตอร์ห้องคอมพิวเตอร์"},
    {".header.title.heading", "-fg", TEXT},
    {".header.title.heading", "-font", thai(28)},
    {".header.settings", "-text", "⚙  ตั้งค่ารหัส"},
    {".header.settings", "-bg", "#1e3a5f"},
    {".header.settings", "-activebackground", "#294c78"},
    {".header.settings", "-font", thai(15)},
    {".header.settings", "-padx", "14"},
    {".header.settings", "-pady", "7"},
    {".header.settings", "-relief", "flat"},
    {".header.refresh", "-text", "↻  ค้นหาใหม่"},
    {".header.refresh", "-bg", BLUE},
    {".header.refresh", "-activebackground", "#1d4ed8"},
    {".header.refresh", "-fg", TEXT},
    {".header.clock", "-fg", MUTED},
    {".header.clock", "-bg", PANEL},
    {".header.clock", "-font", latin(13)},
    // Controls bar
    {".controls", "-bg", BG},
    {".controls", "-padx", "24"},
    {".controls", "-pady", "14"},
    {".controls.summary", "-font", thai(18)},
    {".controls.summary", "-fg", TEXT},
    {".controls.search", "-bg", "#10233a"},
    {".controls.search", "-insertbackground", TEXT},
    {".controls.search", "-font", thai(16, false)},
    {".controls.search", "-width", "28"},
    {".controls.search", "-relief", "flat"},
    {".controls.search_label", "-text", "ค้นหาเครื่อง/นักเรียน  "},
    {".controls.search_label", "-fg", MUTED},
    {".controls.search_label", "-font", thai(15)},
    // Action bar
    {".actions", "-bg", "#0b192a"},
    {".actions", "-padx", "18"},
    {".actions", "-pady", "9"},
    {".actions.selection", "-fg", "#bae6fd"},
    {".actions.selection", "-font", thai(15)},
    {".actions.select_all", "-text", "เลือกทั้งหมด"},
    {".actions.select_all", "-bg", "#1e3a5f"},
    {".actions.clear", "-text", "ล้างที่เลือก"},
    {".actions.clear", "-bg", "#334155"},
    {".actions.message", "-text", "ส่งข้อความ"},
    {".actions.message", "-bg", BLUE},
    {".actions.lock", "-text", "ล็อกจอ"},
    {".actions.lock", "-bg", AMBER},
    {".actions.lock", "-fg", "#1f2937"},
    {".actions.lock", "-activeforeground", "#1f2937"},
    {".actions.unlock", "-text", "ปลดล็อก"},
    {".actions.unlock", "-bg", GREEN},
    {".actions.restart", "-text", "รีสตาร์ต"},
    {".actions.restart", "-fg", "#1f2937"},
    {".actions.shutdown", "-text", "ปิดเครื่อง"},
    {".actions.shutdown", "-bg", RED},
    {".actions.shutdown", "-activebackground", RED},
    {".actions.shutdown", "-font", thai(13)},
    {".actions.shutdown", "-padx", "9"},
    {".actions.shutdown", "-pady", "4"},
    {".actions.shutdown", "-relief", "flat"},
    // Tools bar
    {".tools", "-bg", BG},
    {".tools", "-pady", "1"},
    {".tools.caption", "-text", "เครื่องมือห้องเรียน • Deskmora v1.0.4"},
    {".tools.caption", "-fg", MUTED},
    {".tools.caption", "-font", thai(14)},
    {".tools.per_row_label", "-text", "การ์ดต่อแถว"},
    {".tools.per_row_label", "-fg", "#bae6fd"},
    {".tools.per_row", "-state", "readonly"},
    {".tools.per_row", "-values", "2 3 4 5 6 7 8 ทั้งห้อง"},
    {".tools.per_row", "-width", "8"},
    {".tools.history", "-text", "ประวัติ"},
    {".tools.history", "-bg", "#334155"},
    {".tools.attendance", "-text", "เช็กชื่อ"},
    {".tools.attendance", "-bg", "#0f766e"},
    {".tools.seating", "-text", "แผนผังที่นั่ง"},
    {".tools.seating", "-bg", "#6d28d9"},
    // Notice bar
    {".notice", "-bg", "#102b3d"},
    {".notice", "-padx", "20"},
    {".notice", "-pady", "8"},
    {".notice.text", "-text", "●  เชื่อมต่อเฉพาะวง LAN และเครื่องนักเรียนจะแสดงสถานะเมื่อครูกำลังเปิดดูหน้าจอ"},
    {".notice.text", "-fg", "#7dd3fc"},
    {".notice.text", "-font", thai(15)},
    // Card area
    {".cards", "-bg", BG},
    {".cards.view", "-bg", BG},
    {".cards.view", "-highlightthickness", "0"},
    {".cards.view.content", "-bg", BG},
    {".cards.view.content.empty", "-text", "กำลังค้นหาเครื่องนักเรียนในวง LAN เดียวกัน..."},
    {".cards.view.content.empty", "-fg", MUTED},
    {".cards.view.content.empty", "-font", thai(23)},
    {".cards.view.content.empty", "-pady", "80"},
    // The window itself
    {".", "-bg", BG},
  };
}

TEST_F(ConsoleTest, EveryBarWidgetHasItsTextColourAndFont) {
  open_window_with_key();
  for (const OptionCase& row : option_cases()) {
    EXPECT_EQ(tk({row.path, "cget", row.option}), row.expected) << row.path << " " << row.option;
  }
}

struct PlacementCase {
  const char* path;
  const char* expected_pack_info;  // without -in, which is always the parent
};

const PlacementCase kPlacementCases[] = {
    {".header", "-anchor center -expand 0 -fill x -ipadx 0 -ipady 0 -padx 0 -pady 0 -side top"},
    {".header.title", "-anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 0 -pady 0 -side left"},
    {".header.settings", "-anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx {12 0} -pady 0 -side right"},
    {".header.clock", "-anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 24 -pady 0 -side right"},
    {".controls.search", "-anchor center -expand 0 -fill none -ipadx 0 -ipady 7 -padx 0 -pady 0 -side right"},
    {".actions", "-anchor center -expand 0 -fill x -ipadx 0 -ipady 0 -padx 24 -pady {0 10} -side top"},
    {".actions.selection", "-anchor center -expand 1 -fill x -ipadx 0 -ipady 0 -padx {14 0} -pady 0 -side left"},
    {".actions.lock", "-anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 3 -pady 0 -side left"},
    {".tools", "-anchor center -expand 0 -fill x -ipadx 0 -ipady 0 -padx 0 -pady {0 10} -side top"},
    {".tools.caption", "-anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx {0 18} -pady 0 -side left"},
    {".tools.per_row", "-anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx {7 0} -pady 0 -side left"},
    {".tools.history", "-anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx {5 0} -pady 0 -side right"},
    {".tools.seating", "-anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 5 -pady 0 -side right"},
    {".notice", "-anchor center -expand 0 -fill x -ipadx 0 -ipady 0 -padx 24 -pady {0 12} -side top"},
    {".cards", "-anchor center -expand 1 -fill both -ipadx 0 -ipady 0 -padx {24 8} -pady {0 18} -side top"},
    {".cards.scrollbar", "-anchor center -expand 0 -fill y -ipadx 0 -ipady 0 -padx 0 -pady 0 -side right"},
};

TEST_F(ConsoleTest, BarsArePackedWithTheirGaps) {
  open_window_with_key();
  for (const PlacementCase& row : kPlacementCases) {
    std::string info = tk({"pack", "info", row.path});
    // pack info opens with "-in <parent>"; the rest is what we check.
    std::string rest = info.substr(info.find(' ', 4) + 1);
    EXPECT_EQ(rest, row.expected_pack_info) << row.path;
  }
}

TEST_F(ConsoleTest, WindowIsTitledSizedAndLaidOutTopToBottom) {
  open_window_with_key();
  ASSERT_TRUE(pump_until([&] { return tk({"winfo", "width", ".cards.view"}) != "1"; }));
  ManualTimers::serve_tk();
  EXPECT_EQ(tk({"winfo", "class", "."}), "Deskmora");
  EXPECT_EQ(tk({"wm", "title", "."}), "Quorvane Deskmora v1.0.4");
  EXPECT_EQ(tk({"wm", "minsize", "."}), "900 620");
  EXPECT_EQ(tk({"winfo", "width", "."}), "1280");
  EXPECT_EQ(tk({"winfo", "height", "."}), "820");

  // The six areas stack downwards in their order.
  int previous_bottom = -1;
  for (const char* area : {".header", ".controls", ".actions", ".tools", ".notice", ".cards"}) {
    int y = std::stoi(tk({"winfo", "y", area}));
    EXPECT_GT(y, previous_bottom) << area;
    previous_bottom = y + std::stoi(tk({"winfo", "height", area})) - 1;
  }
  // Placed from the right: the first stands rightmost.
  auto x_of = [&](const char* path) { return std::stoi(tk({"winfo", "x", path})); };
  EXPECT_GT(x_of(".header.settings"), x_of(".header.refresh"));
  EXPECT_GT(x_of(".header.refresh"), x_of(".header.clock"));
  EXPECT_GT(x_of(".controls.search"), x_of(".controls.search_label"));
  EXPECT_GT(x_of(".tools.history"), x_of(".tools.attendance"));
  EXPECT_GT(x_of(".tools.attendance"), x_of(".tools.seating"));
  // Left to right along the action bar.
  int previous_x = -1;
  for (const char* button : {".actions.select_all", ".actions.clear", ".actions.message", ".actions.lock",
                             ".actions.unlock", ".actions.restart", ".actions.shutdown", ".actions.selection"}) {
    EXPECT_GT(x_of(button), previous_x) << button;
    previous_x = x_of(button);
  }
  // The content frame is exactly as wide as the view.
  EXPECT_EQ(tk({"winfo", "width", ".cards.view.content"}), tk({"winfo", "width", ".cards.view"}));
}

// What the selection line may say: nothing chosen, one computer, a batch on
// its way, and a text longer than any window is wide.
const char* const kSelectionTexts[] = {
    "ไม่ได้เลือก: คำสั่งจะใช้กับทั้งห้อง",
    "เลือกไว้ 1 เครื่อง",
    "เลือกไว้ 24 เครื่อง • กำลังส่งคำสั่ง ล็อกจอ 12/24 เครื่อง • กำลังส่งคำสั่ง ปิดเครื่อง 3/24 เครื่อง",
    "ข้อความยาวมากกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกกก",
};

TEST_F(ConsoleTest, TheActionButtonsStayWhereTheyAreWhateverTheSelectionLineSays) {
  open_window_with_key();
  const char* const buttons[] = {".actions.select_all", ".actions.clear", ".actions.message", ".actions.lock",
                                 ".actions.unlock",     ".actions.restart", ".actions.shutdown"};
  for (const char* size : {"1024x700", "1366x768", "1920x1080"}) {
    SCOPED_TRACE(size);
    tk({"wm", "geometry", ".", size});
    tk({"update"});
    std::vector<std::string> first_places;
    for (const char* text : kSelectionTexts) {
      SCOPED_TRACE(text);
      window->selection_var.set(text);
      tk({"update"});
      std::vector<std::string> places;
      for (const char* button : buttons) {
        places.push_back(tk({"winfo", "x", button}) + "," + tk({"winfo", "y", button}) + " " +
                         tk({"winfo", "width", button}));
        EXPECT_EQ(tk({"winfo", "ismapped", button}), "1") << button;
      }
      if (first_places.empty()) first_places = places;
      EXPECT_EQ(places, first_places);
      // The text never pushes the bar wider than the window.
      EXPECT_LE(std::stoi(tk({"winfo", "width", ".actions"})), std::stoi(tk({"winfo", "width", "."})));
    }
  }
}

TEST(OpensMaximized, OnAScreenSmallerThanTheWindowEitherWay) {
  struct Case {
    int width, height;
    bool maximized;
  };
  const Case cases[] = {{1024, 700, true},   {1366, 768, true},  {1280, 800, true}, {1280, 820, false},
                        {1920, 1080, false}, {1600, 1000, false}, {1279, 1200, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(opens_maximized(c.width, c.height), c.maximized) << c.width << "x" << c.height;
  }
}

TEST_F(ConsoleTest, StockDialogFontsAreThai) {
  open_window_with_key();
  for (const char* name : {"TkDefaultFont", "TkTextFont", "TkCaptionFont", "TkHeadingFont", "TkMenuFont"}) {
    EXPECT_EQ(tk({"font", "configure", name, "-family"}), FONT_THAI) << name;
  }
}

TEST_F(ConsoleTest, VariablesShowInTheirWidgetsAtOnce) {
  open_window_with_key();
  EXPECT_EQ(window->summary_var.get(), "กำลังเตรียมระบบค้นหาเครื่อง...");
  EXPECT_EQ(window->selection_var.get(), "ยังไม่ได้เลือกเครื่อง");
  EXPECT_EQ(window->cards_per_row_var.get(), 5);
  window->summary_var.set("ออนไลน์ 0 เครื่อง");
  EXPECT_EQ(tk({".controls.summary", "cget", "-text"}), "ออนไลน์ 0 เครื่อง");
  // Typing in the search field changes the value.
  tk({".controls.search", "insert", 0, "PC-07"});
  EXPECT_EQ(window->search_var.get(), "PC-07");
  EXPECT_EQ(tk({".tools.per_row", "get"}), "5");
}

TEST_F(ConsoleTest, ClockTicksEverySecondWithTheLocalTime) {
  open_window_with_key();
  for (int tick = 0; tick < 2; ++tick) {
    SCOPED_TRACE("tick " + std::to_string(tick));
    window->clock_var.set("");
    timers.advance(999ms);
    EXPECT_EQ(window->clock_var.get(), "");
    timers.advance(1ms);
    std::string text = window->clock_var.get();
    ASSERT_EQ(text.size(), 8u) << text;
    EXPECT_EQ(text[2], ':');
    EXPECT_EQ(text[5], ':');
    EXPECT_EQ(tk({".header.clock", "cget", "-text"}), text);
  }
}

TEST_F(ConsoleTest, TheClockLeavesTheSummaryAndSelectionLinesAloneWhileTheyStayTheSame) {
  network.hold_discovery(true);
  open_window_with_key();
  timers.advance(1000ms);  // the first tick has written both lines
  const std::string summary = window->summary_var.get();
  const std::string selection = window->selection_var.get();
  int writes = 0;
  window->summary_var.on_change([&] { ++writes; });
  window->selection_var.on_change([&] { ++writes; });
  timers.advance(3000ms);  // three ticks, nothing changed
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(window->summary_var.get(), summary);
  EXPECT_EQ(window->selection_var.get(), selection);
  // A changed line is written at the next tick.
  window->apply_devices({make_device(1, now)});
  writes = 0;
  window->classroom().set_selected(make_device(1, now).key(), true);
  timers.advance(1000ms);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(window->selection_var.get(), "เลือกไว้ 1 เครื่อง");
}

TEST_F(ConsoleTest, WheelScrollsTheCardAreaByATenthOfItsHeight) {
  open_window_with_key();
  ASSERT_TRUE(pump_until([&] { return tk({"winfo", "ismapped", ".cards.view"}) == "1"; }));
  // Tall content, so there is something to scroll, once the scroll region
  // has followed it.
  tk({".cards.view.content.empty", "configure", "-pady", 2000});
  ASSERT_TRUE(pump_until([&] {
    std::istringstream region(tk({".cards.view", "cget", "-scrollregion"}));
    int left = 0, top = 0, right = 0, bottom = 0;
    return static_cast<bool>(region >> left >> top >> right >> bottom) && bottom >= 4000;
  }));
  ManualTimers::serve_tk();
  int view_height = std::stoi(tk({"winfo", "height", ".cards.view"}));
  auto top = [&] { return std::stoi(tk({".cards.view", "canvasy", 0})); };
  ASSERT_EQ(top(), 0);
  // X11 reports wheel turns as buttons 4 and 5; over any widget of the window.
  // Tk rounds each unit to whole pixels, hence the pixel of slack.
  std::vector<int> tops;
  auto turn = [&](std::initializer_list<ui::TclObj> event) {
    tk(event);
    tops.push_back(top());
  };
  turn({"event", "generate", ".actions.lock", "<Button-5>"});
  EXPECT_NEAR(tops.back(), view_height / 10, 2);
  turn({"event", "generate", ".header", "<Button-5>"});
  EXPECT_NEAR(tops.back(), 2 * view_height / 10, 3);
  turn({"event", "generate", ".header", "<Button-4>"});
  EXPECT_LT(tops[2], tops[1]);
  // A delta of 0 scrolls down; the size of the delta is ignored.
  turn({"event", "generate", ".controls.search", "<MouseWheel>", "-delta", 0});
  EXPECT_NEAR(tops[3] - tops[2], view_height / 10, 2);
  turn({"event", "generate", ".controls.search", "<MouseWheel>", "-delta", 720});
  EXPECT_NEAR(tops[3] - tops[4], view_height / 10, 2);
}

struct ResizeCase {
  const char* name;
  std::vector<const char*> geometries;  // applied 30 ms apart
};

TEST_F(ConsoleTest, ABurstOfSizeOrPositionChangesGivesOneLayout) {
  const ResizeCase cases[] = {
      {"dragging an edge", {"1200x800", "1150x790", "1100x780", "1050x770", "1000x760", "990x750", "980x740"}},
      {"moving the window", {"+40+30", "+60+40", "+80+50"}},
      {"a single change", {"1000x700"}},
  };
  network.hold_discovery(true);  // a round's answers would lay the cards out too
  open_window_with_key();
  RootConfigures configures(*interp);
  ASSERT_TRUE(pump_until([&] { return tk({"winfo", "width", "."}) == "1280"; }));
  timers.advance(300ms);  // the layout that follows the window being shown
  for (const ResizeCase& row : cases) {
    layouts.clear();
    std::int64_t last_change = -1;
    for (const char* geometry : row.geometries) {
      const int before = configures.count();
      tk({"wm", "geometry", ".", geometry});
      // The change reaches the window when the X server has made it.
      ASSERT_TRUE(pump_until([&] { return configures.count() > before; })) << row.name << " " << geometry;
      ManualTimers::serve_tk();
      last_change = timers.now_ms();
      timers.advance(30ms);
    }
    timers.advance(400ms);
    ASSERT_EQ(layouts.size(), 1u) << row.name;
    EXPECT_EQ(layouts[0], last_change + 120) << row.name;
  }
  // A child changing size is not the main window's own change.
  layouts.clear();
  tk({".cards.view.content.empty", "configure", "-pady", 120});
  ManualTimers::serve_tk();
  timers.advance(300ms);
  EXPECT_TRUE(layouts.empty());
  // Each search keystroke lays the cards out at once.
  tk({".controls.search", "insert", "end", "P"});
  tk({".controls.search", "insert", "end", "C"});
  EXPECT_EQ(layouts.size(), 2u);
}

}  // namespace
}  // namespace deskmora::testing
