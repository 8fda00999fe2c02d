// The seating map on real widgets under Xvfb: opening it for the room of the
// first target, the seats following the table every 1500 ms (updated in
// place exactly as a rebuild would draw them), the device picker, clicks out
// of edit mode, a smaller grid, automatic arrangement and clearing, with
// what each leaves in classroom.json.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "console/app/tools/seating_map.h"
#include "support/temp_dir.h"
#include "support/widget_pixels.h"
#include "tools_fixture.h"

namespace deskmora::testing {
namespace {

// Layouts are saved and read back under this key, so it has to name the room the test computers
// report. If the two differed, a layout saved before opening would belong to another room and the
// map would open empty.
const std::string LAB = ClassroomStore::room_key("School", "Lab 1");

// The helpers read the map back through Tk itself (cget, grid info, winfo) and work the buttons
// through their own commands, so the tests below check what is on the screen as well as what the
// window object says of itself.
class SeatingMapTest : public ToolsTest {
 protected:
  // The computers are put in, then a seating map of their room is opened.
  SeatingMapWindow& open_map(std::vector<DeviceRecord> devices) {
    // The discovery has to come first: the map takes its room from the first fresh target, and
    // without one a warning box opens instead. The count of one means a test may call this twice
    // only after closing the earlier map or building the fixture anew.
    discovered(std::move(devices));
    tools->open_seating_map();
    EXPECT_EQ(tools->seating_maps().size(), 1u);
    return *tools->seating_maps().back();
  }

  std::string text_of(SeatingMapWindow& map, int seat) { return map.seat_button(seat).cget("-text"); }
  std::string colour_of(SeatingMapWindow& map, int seat) { return map.seat_button(seat).cget("-bg"); }
  // Tk's invoke runs the button's command directly, with no pointer involved, and returns when
  // that command does. A click that opens a modal box therefore holds the test here, which is why
  // the dialog drivers below are set up before the click.
  void invoke(const ui::Widget& widget) { widget.call({"invoke"}); }

  // Everything the teacher sees of one seat button, and what a click does.
  std::string seat_state(SeatingMapWindow& map, int seat) {
    const ui::Widget b = map.seat_button(seat);
    // The command and the grid cell are part of the state, so a button that looks right but acts
    // for another seat, or sits in another cell, still compares as different.
    return b.cget("-text") + "|" + b.cget("-bg") + "|" + b.cget("-activebackground") + "|" + b.cget("-fg") + "|" +
           b.cget("-command") + "|" + tk({"grid", "info", b.path()});
  }
  // Tk lays out in idle time, so pending work is served first; otherwise winfo would give sizes
  // from before the last change. The grid size leads the list, which shows a row or column left
  // over even when the buttons agree.
  std::vector<std::string> grid_state(SeatingMapWindow& map) {
    ManualTimers::serve_tk();
    std::vector<std::string> state{tk({"grid", "size", map.grid_frame().path()})};
    for (int seat = 0; seat < map.shown_rows() * map.shown_columns(); ++seat) {
      state.push_back(seat_state(map, seat) + "|" + tk({"winfo", "geometry", map.seat_button(seat).path()}));
    }
    return state;
  }

  // The cells' widths and heights in pixels, as laid out now.
  std::pair<std::set<int>, std::set<int>> cell_sizes(SeatingMapWindow& map) {
    ManualTimers::serve_tk();
    // Sets keep each size once, in ascending order: cells of equal width leave a single entry, and
    // the last less the first is the widest difference in the grid.
    std::set<int> widths, heights;
    for (int row = 0; row < map.shown_rows(); ++row) {
      for (int column = 0; column < map.shown_columns(); ++column) {
        // Tk's grid bbox takes the column before the row and answers with x, y, width and height.
        const std::string bbox = tk({"grid", "bbox", map.grid_frame().path(), column, row});
        int x, y, w, h;
        std::sscanf(bbox.c_str(), "%d %d %d %d", &x, &y, &w, &h);
        widths.insert(w);
        heights.insert(h);
      }
    }
    return {widths, heights};
  }
};

TEST_F(SeatingMapTest, NoFreshTargetWarnsOverTheMainWindowAndOpensNothing) {
  // Thirteen seconds without an answer is too old for a target, so the table has a computer in it
  // and yet there is no room to open a map for. The box stands over ".", Tk's path for the main
  // window.
  DeviceRecord stale = make_device(1, now - 13);
  classroom->apply_round({stale});
  ToolsDialogDriver driver(*interp, {press("ok")});
  tools->open_seating_map();
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(driver.seen(), (std::vector<std::string>{
                               "warning box over .: แผนผังที่นั่ง: ต้องพบเครื่องในห้องอย่างน้อย 1 เครื่องก่อน"}));
  EXPECT_TRUE(tools->seating_maps().empty());
}

TEST_F(SeatingMapTest, OpensForTheFirstTargetsRoomWithTheDefaultEmptyGrid) {
  struct Case {
    const char* room;
    const char* title;
    const char* heading;
  };
  // An empty room name is replaced by a general word in the title and by a dash in the heading, so
  // both are checked for each case.
  for (const Case c : {Case{"Lab 1", "แผนผังที่นั่ง - Lab 1 • Deskmora v1.0.4", "แผนผังที่นั่ง • School • Lab 1"},
                       Case{"", "แผนผังที่นั่ง - ห้องเรียน • Deskmora v1.0.4", "แผนผังที่นั่ง • School • -"}}) {
    // A new fixture for each case: the map of the case before would make two, and open_map()
    // expects one.
    build();
    DeviceRecord device = make_device(1, 0);
    device.room_name = c.room;
    // In the second case the two computers report different rooms, one empty and one Lab 1, so the
    // title also shows that the first target decides.
    SeatingMapWindow& map = open_map({device, make_device(2, 0)});
    EXPECT_EQ(tk({"wm", "title", map.window().path()}), c.title);
    EXPECT_EQ(ui::Widget(*interp, map.window().path() + ".header.title").cget("-text"), c.heading);
    EXPECT_EQ(geometry_of(map.window()), "1180x760");
    EXPECT_EQ(tk({"wm", "minsize", map.window().path()}), "820 560");
    // Tk gives a grid's size as columns, then rows: "6 5" is five rows of six desks, the 30 seats
    // of the loop below.
    EXPECT_EQ(tk({"grid", "size", map.grid_frame().path()}), "6 5");
    for (int seat = 0; seat < 30; ++seat) {
      EXPECT_EQ(text_of(map, seat), "โต๊ะ " + std::to_string(seat + 1) + "\nว่าง");
      EXPECT_EQ(colour_of(map, seat), SEAT_EMPTY);
    }
    EXPECT_FALSE(layout_stored(map.room().room_key)) << "nothing is stored before the first change";
  }
}

TEST_F(SeatingMapTest, SeatsFollowTheTableEvery1500Milliseconds) {
  // Seats are stored from zero, as text, while the desks are numbered from one on the screen: key
  // "0" is โต๊ะ 1 and key "1" is โต๊ะ 2.
  store->save_layout(LAB, 5, 6, {{"0", "device-1"}, {"1", "device-2"}});
  SeatingMapWindow& map = open_map(lab(2));
  EXPECT_EQ(text_of(map, 0), "โต๊ะ 1\nPC-1\nStudent 1");
  EXPECT_EQ(colour_of(map, 0), SEAT_LOGGED_IN);

  DeviceRecord signed_out = make_device(1, 0, false);
  now += 5;
  discovered({signed_out, make_device(2, 0)});
  // One millisecond short of the period the old text must still stand, and the next millisecond
  // brings the new one. Together the two steps pin the rhythm to exactly 1500 ms.
  timers.advance(1499ms);
  EXPECT_EQ(text_of(map, 0), "โต๊ะ 1\nPC-1\nStudent 1");
  timers.advance(1ms);
  EXPECT_EQ(text_of(map, 0), "โต๊ะ 1\nPC-1\nรอนักเรียนล็อกอิน");
  EXPECT_EQ(colour_of(map, 0), NAVY);

  // PC-2 stops answering: an online seat while the table holds it, then an
  // offline one with the name the store remembers.
  now += 20;
  discovered({signed_out});
  timers.advance(1500ms);
  EXPECT_EQ(text_of(map, 1), "โต๊ะ 2\nPC-2\nStudent 2");
  // PC-2 last answered 20 s before the check above and 26 s before this one, so the table's limit
  // lies between the two. PC-1 answered 6 s ago and stays.
  now += 6;
  classroom->remove_stale();
  timers.advance(1500ms);
  EXPECT_EQ(text_of(map, 1), "โต๊ะ 2\nPC-2\nออฟไลน์");
  EXPECT_EQ(colour_of(map, 1), SLATE);

  // PC-1 now reports another room: offline on this map.
  DeviceRecord moved = make_device(1, 0);
  moved.room_name = "Lab 2";
  discovered({moved});
  timers.advance(1500ms);
  EXPECT_EQ(text_of(map, 0), "โต๊ะ 1\nPC-1\nออฟไลน์");

  // Closing the window ends the rhythm; so does the console closing.
  ASSERT_TRUE(map.refresh_pending());
  // The inner call returns the script registered for the window manager's close button and the
  // outer one runs it, which closes the map the way a click on that button would.
  tk({tk({"wm", "protocol", map.window().path(), "WM_DELETE_WINDOW"})});
  EXPECT_FALSE(map.window().exists());
  EXPECT_FALSE(map.refresh_pending());
  // A refresh timer that outlived its window would fire on widgets that are gone, so closing has
  // to cancel it and not just ignore it.
  EXPECT_EQ(timers.pending(), 0u);
  EXPECT_TRUE(tools->seating_maps().empty());
  SeatingMapWindow& again = open_map(lab(2));
  ASSERT_TRUE(again.refresh_pending());
  // The window is still open here. One whole period passes after the console begins to close, and
  // by then no further refresh may be waiting.
  closing.raise();
  timers.advance(1500ms);
  EXPECT_FALSE(again.refresh_pending());
}

TEST_F(SeatingMapTest, RefreshInPlaceShowsWhatARebuildShows) {
  // Three desks of the largest grid are taken: the first, the sixth and the last. The other 141
  // start empty, so the steps change occupied and empty seats alike.
  store->save_layout(LAB, 12, 12, {{"0", "device-1"}, {"5", "device-6"}, {"143", "device-99"}});
  std::vector<DeviceRecord> devices = lab(144);
  SeatingMapWindow& map = open_map(devices);
  // Each step changes the room, then the in-place refresh and a rebuild
  // must leave the same buttons, texts, colours, commands and cells.
  const std::vector<std::function<void()>> steps{
      [&] {},
      [&] {
        devices[0].logged_in = false;
        devices[0].student_name.clear();
        discovered(devices);
      },
      [&] { invoke(map.edit_toggle()); },
      [&] {
        // The computer at index 5 leaves the room, and 30 s later it is past the table's limit, so
        // its desk has to change from online to offline.
        devices.erase(devices.begin() + 5);
        now += 30;
        discovered(devices);
      },
      [&] { invoke(map.control("arrange")); },
      [&] { invoke(map.edit_toggle()); },
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i]();
    // The refresh has to be read before the rebuild. The other way round it would run over fresh
    // buttons with nothing left to correct, and a refresh that forgot a colour or a command would
    // pass.
    map.refresh();
    const std::vector<std::string> in_place = grid_state(map);
    map.rebuild();
    EXPECT_EQ(grid_state(map), in_place) << "step " << i;
  }
}

// Long Thai names and a real lab's computer names, in grids from roomy to
// the densest: every line a seat shows fits its button (no line is drawn half
// outside it), a cut text is whole in the seat's tooltip, and no glyph runs
// into the button's edges on the real fonts.
struct SeatFitCase {
  const char* description;
  int rows;
  int columns;
  bool long_names;
  bool some_cut;  // whether some text must be cut at the window's first size
};
void PrintTo(const SeatFitCase& c, std::ostream* out) { *out << c.description; }

class SeatFitTest : public SeatingMapTest, public ::testing::WithParamInterface<SeatFitCase> {};

TEST_P(SeatFitTest, EveryLineFitsItsButtonAndACutTextIsWholeInTheTooltip) {
  const SeatFitCase& c = GetParam();
  const int seats = c.rows * c.columns;
  std::vector<DeviceRecord> devices = lab(seats);
  TextMap layout;
  // The whole text each seat would show with unlimited room. It decides further down whether a
  // seat counts as cut, and it is what the tooltip of a cut seat must hold.
  std::vector<std::string> full(static_cast<std::size_t>(seats));
  for (int seat = 0; seat < seats; ++seat) {
    DeviceRecord& device = devices[static_cast<std::size_t>(seat)];
    if (c.long_names) {
      device.computer_name = "LAB-PC" + std::to_string(seat + 1) + " ห้องคอมพิวเตอร์ 1";
      device.student_name = "ด.ญ. ปรียาภรณ์ ศรีสุวรรณวิเชียรโชติกุล";
    }
    const std::string number = "โต๊ะ " + std::to_string(seat + 1) + "\n";
    // Seats 3, 10, 17, 24 and so on stay empty. Their computers are in the room all the same, but
    // have no desk in the layout.
    if (seat % 7 == 3) {
      full[static_cast<std::size_t>(seat)] = number + "ว่าง";  // a few seats stay empty
      continue;
    }
    layout.set(std::to_string(seat), device.device_id);
    full[static_cast<std::size_t>(seat)] = number + device.computer_name + "\n" + device.student_name;
  }
  store->save_layout(LAB, c.rows, c.columns, layout);
  SeatingMapWindow& map = open_map(devices);
  ManualTimers::serve_tk();

  // The measurements below mean something only while this is the font the seat buttons are drawn
  // with, so a change of the seats' font has to be made here too.
  const ui::TclObj font = ui::font(FONT_THAI, 15, true);
  const int linespace = std::stoi(tk({"font", "metrics", font, "-linespace"}));
  TempDir scratch;
  // One picture of the whole frame serves every seat. winfo gives a button's x and y relative to
  // its parent, so they index straight into these rows of pixels.
  const PixelRows grid = widget_pixels(map.grid_frame(), scratch.root());
  ASSERT_FALSE(grid.empty());
  int cut = 0;
  for (int seat = 0; seat < seats; ++seat) {
    SCOPED_TRACE("seat " + std::to_string(seat));
    const ui::Widget button = map.seat_button(seat);
    const int x = std::stoi(button.winfo("x")), y = std::stoi(button.winfo("y"));
    const int width = std::stoi(button.winfo("width")), height = std::stoi(button.winfo("height"));
    const std::string shown = button.cget("-text");
    int lines = 0;
    // Splits the text at its line breaks and counts the pieces. The last piece has no break after
    // it, so start becomes npos and the loop ends after counting it: "a\nb\nc" gives three lines.
    for (std::size_t start = 0; start != std::string::npos; ++lines) {
      const std::size_t end = shown.find('\n', start);
      const std::string line = shown.substr(start, end == std::string::npos ? std::string::npos : end - start);
      EXPECT_LE(std::stoi(tk({"font", "measure", font, ui::from_utf8(line)})), width) << line;
      start = end == std::string::npos ? end : end + 1;
    }
    EXPECT_LE(lines * linespace, height) << shown;
    // A desk too low for its three lines shows its student first: in a
    // crowded room the teacher looks for the student.
    const DeviceRecord& device = devices[static_cast<std::size_t>(seat)];
    if (seat % 7 != 3 && lines < 3) {
      std::string first = shown.substr(0, shown.find('\n'));
      // The ellipsis takes three bytes in UTF-8, hence the 3. Without it, what is left must be the
      // beginning of "student • computer": "Student 1 • P…" becomes "Student 1 • P", which begins
      // "Student 1 • PC-1". An empty remainder would begin any text, so that is refused
      // separately.
      if (const auto dots = first.rfind("…"); dots != std::string::npos && dots + 3 == first.size()) first.resize(dots);
      EXPECT_FALSE(first.empty()) << shown;
      EXPECT_EQ((device.student_name + " • " + device.computer_name).rfind(first, 0), 0u) << shown;
    }
    if (shown == full[static_cast<std::size_t>(seat)]) {
      EXPECT_EQ(map.seat_tooltip(seat), "");
    } else {
      ++cut;
      EXPECT_EQ(map.seat_tooltip(seat), full[static_cast<std::size_t>(seat)]);
    }
    // The button's outermost rows and columns are its background alone.
    const std::uint32_t background = grid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    // The corners are counted twice, once with the rows and once with the columns. That does no
    // harm, as the only count accepted is zero.
    int inked = 0;
    for (int i = 0; i < width; ++i) {
      inked += grid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x + i)] != background;
      inked += grid[static_cast<std::size_t>(y + height - 1)][static_cast<std::size_t>(x + i)] != background;
    }
    for (int i = 0; i < height; ++i) {
      inked += grid[static_cast<std::size_t>(y + i)][static_cast<std::size_t>(x)] != background;
      inked += grid[static_cast<std::size_t>(y + i)][static_cast<std::size_t>(x + width - 1)] != background;
    }
    EXPECT_EQ(inked, 0) << shown;
  }
  // Keeps each case testing what it is there for: if larger cells or shorter names meant that
  // nothing was cut any more, the tooltip check above would pass without having looked at a single
  // cut seat.
  EXPECT_EQ(cut > 0, c.some_cut) << cut << " of " << seats << " seats cut";
  if (c.rows == 12 && !c.long_names) screenshot(map.window(), "seating-map-12x12.png");
}

INSTANTIATE_TEST_SUITE_P(
    Grids, SeatFitTest,
    ::testing::Values(SeatFitCase{"five_by_six_short_names_show_whole", 5, 6, false, false},
                      SeatFitCase{"five_by_six_long_names", 5, 6, true, true},
                      SeatFitCase{"eight_by_eight_long_names", 8, 8, true, true},
                      SeatFitCase{"twelve_by_twelve_short_names", 12, 12, false, true},
                      SeatFitCase{"twelve_by_twelve_long_names", 12, 12, true, true}),
    [](const auto& p) { return std::string(p.param.description); });

TEST_F(SeatingMapTest, EditModeRecoloursTheEmptySeatsAtOnce) {
  SeatingMapWindow& map = open_map(lab(1));
  // No timer is advanced in this test, so the new colour can come only from the toggle itself and
  // not from the next refresh.
  invoke(map.edit_toggle());
  EXPECT_TRUE(map.edit_mode());
  EXPECT_EQ(colour_of(map, 3), SEAT_EMPTY_EDITING);
  invoke(map.edit_toggle());
  EXPECT_EQ(colour_of(map, 3), SEAT_EMPTY);
}

struct PickerCase {
  const char* description;
  int seat;                      // clicked in edit mode
  std::vector<ToolStep> script;  // answers to the picker
  // The number of the list entry, as text. Entry 0 is the empty seat and the computers follow from
  // 1, so "2" means PC-2 was already chosen because it sits at the clicked desk.
  const char* preselected;       // the picker's selection when it opened
  TextMap expected;              // seats afterwards
  // Tells a choice that was accepted from one that was dropped, even where the seats come out the
  // same: picking the computer already there still writes the layout, while cancelling must leave
  // the file byte for byte as it was.
  bool saved;
};

void PrintTo(const PickerCase& row, std::ostream* out) { *out << row.description; }

class PickerTest : public SeatingMapTest, public ::testing::WithParamInterface<PickerCase> {};

TEST_P(PickerTest, AssignsMovesEmptiesOrLeavesTheMap) {
  const PickerCase& c = GetParam();
  // device-77 is in no discovery, so it stands for a computer that is away. Its desk must survive
  // changes made to other seats.
  store->save_layout(LAB, 5, 6, {{"3", "device-2"}, {"9", "device-77"}});
  DeviceRecord anonymous = make_device(3, 0, false);
  // Given as PC-2, PC-1, PC-3, so the picker's list, expected in name order below, cannot simply
  // be the order of discovery. PC-3 has nobody logged in and its entry goes without a student.
  SeatingMapWindow& map = open_map({make_device(2, 0), make_device(1, 0), anonymous});
  const std::string before = read_text(store->path());
  invoke(map.edit_toggle());

  ToolsDialogDriver driver(*interp, c.script);
  invoke(map.seat_button(c.seat));
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(driver.unexpected(), 0);
  ASSERT_FALSE(driver.seen().empty());
  // PC-2's entry names desk 4 because it is stored under seat 3. When seat 9 is clicked the picker
  // opens on entry 0, as device-77 is not among the room's computers and has no entry.
  EXPECT_EQ(driver.seen().front(), std::string("picker เลือกเครื่อง • Deskmora v1.0.4: [") + c.preselected +
                                       "] — โต๊ะว่าง — | PC-1 • Student 1 • 10.9.0.1 | "
                                       "PC-2 • Student 2 • 10.9.0.2 • อยู่โต๊ะ 4 | PC-3 • 10.9.0.3");
  EXPECT_FALSE(ui::Widget(*interp, DevicePicker::path_over(map.window())).exists());
  EXPECT_EQ(map.seats(), c.expected);
  if (c.saved) {
    EXPECT_EQ(stored_layout(LAB), (Layout{5, 6, c.expected}));
  } else {
    EXPECT_EQ(read_text(store->path()), before);
  }
  // Checked straight after the picker closes, with no timer advanced: the clicked desk has to be
  // redrawn by the choice itself.
  EXPECT_EQ(text_of(map, c.seat), seat_look(c.seat, c.expected, by_identity(map.room_devices()), *store, true).text);
}

// A computer sits at one desk at most. Picking entry 2, PC-2, for seat 7 adds "7" and also removes
// "3", where it sat before. Entry 0 removes the clicked seat's computer, and on a desk already
// empty it changes nothing but still saves.
INSTANTIATE_TEST_SUITE_P(
    Table, PickerTest,
    ::testing::Values(
        PickerCase{"a_computer_onto_an_empty_seat", 7, {pick(1)}, "0", {{"3", "device-2"}, {"9", "device-77"}, {"7", "device-1"}}, true},
        PickerCase{"a_seated_computer_moves", 7, {pick(2)}, "0", {{"9", "device-77"}, {"7", "device-2"}}, true},
        PickerCase{"the_same_computer_leaves_the_map_and_saves", 3, {pick(2)}, "2",
                   {{"3", "device-2"}, {"9", "device-77"}}, true},
        PickerCase{"the_empty_entry_empties", 3, {pick(0)}, "2", {{"9", "device-77"}}, true},
        PickerCase{"the_empty_entry_on_an_empty_seat_saves_the_same", 4, {pick(0)}, "0",
                   {{"3", "device-2"}, {"9", "device-77"}}, true},
        PickerCase{"double_click_accepts", 8, {double_click(3)}, "0",
                   {{"3", "device-2"}, {"9", "device-77"}, {"8", "device-3"}}, true},
        PickerCase{"choosing_nothing_keeps_it_open", 8, {pick_nothing(), cancel_picker()}, "0",
                   {{"3", "device-2"}, {"9", "device-77"}}, false},
        PickerCase{"cancel", 3, {cancel_picker()}, "2", {{"3", "device-2"}, {"9", "device-77"}}, false},
        PickerCase{"close_button", 9, {close_picker()}, "0", {{"3", "device-2"}, {"9", "device-77"}}, false}),
    [](const auto& p) { return std::string(p.param.description); });

struct SearchCase {
  const char* description;
  const char* typed;      // into the search field
  bool with_return;       // Return in the field accepts; else the list's entry 1 is chosen
  // Compared only where the choice is made from the list. The cases that press Return never read
  // it and leave it empty.
  const char* listed;     // what the list shows after typing
  TextMap expected;       // seats afterwards
};
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.description; }

class PickerSearchTest : public SeatingMapTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(PickerSearchTest, TypingNarrowsTheListAndTheChoiceIsTheComputerShown) {
  const SearchCase& c = GetParam();
  store->save_layout(LAB, 5, 6, {{"3", "device-2"}});
  SeatingMapWindow& map = open_map({make_device(2, 0), make_device(1, 0), make_device(3, 0, false)});
  invoke(map.edit_toggle());
  const std::string entry = DevicePicker::path_over(map.window()) + ".search.entry";
  // This step runs while the picker is open, inside the click on seat 7 further down. It may refer
  // to the test's local variables because they all outlive that click.
  std::vector<ToolStep> script{meanwhile([&] {
    // Tk gives the focus once the picker's frame is mapped.
    EXPECT_TRUE(pump_until([&] { return tk({"focus", "-lastfor", DevicePicker::path_over(map.window())}) == entry; }))
        << "typing goes to the search at once";
    tk({entry, "insert", "end", ui::from_utf8(c.typed)});
    if (std::string(c.description) == "by_desk")
      screenshot(ui::Widget(*interp, DevicePicker::path_over(map.window())), "seating-map-picker-search.png");
    // The window manager's focus, which Xvfb alone never gives.
    if (c.with_return) {
      tk({"focus", "-force", entry});
      tk({"event", "generate", entry, "<Return>"});
    }
  })};
  // The empty seat stays at entry 0 whatever is typed, so entry 1 is the first computer that
  // matches.
  if (!c.with_return) script.push_back(pick(1));
  ToolsDialogDriver driver(*interp, script);
  invoke(map.seat_button(7));
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(driver.unexpected(), 0) << "the picker closed with the choice";
  if (!c.with_return) {
    ASSERT_EQ(driver.seen().size(), 1u);
    // The [1] is the selection after typing: the first match is chosen without touching the list,
    // and that is what Return then accepts.
    EXPECT_EQ(driver.seen()[0], std::string("picker เลือกเครื่อง • Deskmora v1.0.4: [1] ") + c.listed);
  }
  EXPECT_EQ(map.seats(), c.expected);
}

// "โต๊ะ 4" finds PC-2 by the desk it sits at and moves it from seat 3 to seat 7. With "zzz" no
// computer is left to select, so Return accepts the empty seat and the layout stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Table, PickerSearchTest,
    ::testing::Values(
        SearchCase{"by_computer_name", "pc-3", false, "— โต๊ะว่าง — | PC-3 • 10.9.0.3",
                   {{"3", "device-2"}, {"7", "device-3"}}},
        SearchCase{"by_student", "STUDENT 1", false, "— โต๊ะว่าง — | PC-1 • Student 1 • 10.9.0.1",
                   {{"3", "device-2"}, {"7", "device-1"}}},
        SearchCase{"by_desk", "โต๊ะ 4", false, "— โต๊ะว่าง — | PC-2 • Student 2 • 10.9.0.2 • อยู่โต๊ะ 4",
                   {{"7", "device-2"}}},
        SearchCase{"return_takes_the_first_match", "10.9.0.3", true, "", {{"3", "device-2"}, {"7", "device-3"}}},
        SearchCase{"nothing_matches_leaves_the_empty_seat", "zzz", true, "", {{"3", "device-2"}}}),
    [](const auto& p) { return std::string(p.param.description); });

TEST_F(SeatingMapTest, TheMapKeepsRefreshingBehindThePicker) {
  store->save_layout(LAB, 5, 6, {{"0", "device-1"}});
  SeatingMapWindow& map = open_map(lab(1));
  invoke(map.edit_toggle());
  DeviceRecord signed_out = make_device(1, 0, false);
  const std::string picker = DevicePicker::path_over(map.window());
  std::string while_open, modal;
  // The click on seat 5 does not return until the picker closes, so the room's change and the
  // timer's tick have to happen from within the driver's step. Desk 1 is the one watched because
  // the picker was not opened for it.
  ToolsDialogDriver driver(*interp, {meanwhile([&] {
                                       discovered({signed_out});
                                       timers.advance(1500ms);
                                       while_open = text_of(map, 0);
                                       // On top of the map, taking all input, at its size.
                                       modal = tk({"wm", "transient", picker}) + " " + tk({"grab", "current"}) + " " +
                                               geometry_of(ui::Widget(*interp, picker));
                                     }),
                                     cancel_picker()});
  invoke(map.seat_button(5));
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(while_open, "โต๊ะ 1\nPC-1\nรอนักเรียนล็อกอิน");
  EXPECT_EQ(modal, map.window().path() + " " + picker + " 520x480");
}

TEST_F(SeatingMapTest, TheMapClosedBehindItsPickerSavesNothing) {
  SeatingMapWindow& map = open_map(lab(2));
  invoke(map.edit_toggle());
  const std::string before = read_text(store->path());
  const ui::Widget top = map.window();
  // The map's window goes while its click is still waiting for the picker. When the wait ends, the
  // click has to notice this and stop, without saving a choice or arming the refresh again. The
  // map object itself is still read below, so it must outlive its window.
  ToolsDialogDriver driver(*interp, {meanwhile([&] { tk({"destroy", top.path()}); })});
  invoke(map.seat_button(0));
  EXPECT_TRUE(driver.done());
  EXPECT_TRUE(map.closed());
  EXPECT_FALSE(map.refresh_pending());
  EXPECT_EQ(read_text(store->path()), before);
  EXPECT_TRUE(tools->seating_maps().empty());
}

TEST_F(SeatingMapTest, ClicksOutOfEditMode) {
  DeviceRecord remembered = make_device(8, 0);
  store->remember_devices(std::vector{remembered});
  // One desk of each kind: PC-1 is online, device-8 is away but remembered by the store, device-77
  // is known to neither, and seat 3 has no computer. The store's memory supplies the name PC-8 in
  // the box, and the unknown one gets a general word instead.
  store->save_layout(LAB, 5, 6, {{"0", "device-1"}, {"1", "device-8"}, {"2", "device-77"}});
  SeatingMapWindow& map = open_map(lab(1));
  struct Case {
    int seat;
    const char* box;  // nothing for a live view
  };
  for (const Case c : {Case{0, nullptr},
                       Case{1, "warning box over $map: เครื่องออฟไลน์: PC-8 ยังไม่ออนไลน์"},
                       Case{2, "warning box over $map: เครื่องออฟไลน์: เครื่องนี้ ยังไม่ออนไลน์"},
                       Case{3, "information box over $map: โต๊ะว่าง: ตำแหน่งนี้ยังไม่ได้กำหนดเครื่อง"}}) {
    live_views.clear();
    ToolsDialogDriver driver(*interp, c.box ? std::vector{press("ok")} : std::vector<ToolStep>{});
    invoke(map.seat_button(c.seat));
    // Gives a box or a live view that should not open the time to appear before the checks below
    // find none.
    pump_for(20ms);
    if (c.box) {
      std::string expected = c.box;
      expected.replace(expected.find("$map"), 4, map.window().path());
      EXPECT_EQ(driver.seen(), std::vector<std::string>{expected});
      EXPECT_TRUE(live_views.empty());
    } else {
      EXPECT_TRUE(driver.seen().empty());
      EXPECT_EQ(live_views, std::vector<DeviceKey>{make_device(1, 0).key()});
    }
  }
}

TEST_F(SeatingMapTest, SixToFiveColumnsMovesSeatSevenAndDropsSeatsFromTwentyFive) {
  store->save_layout(LAB, 5, 6, {{"7", "device-1"}, {"24", "device-2"}, {"25", "device-3"}, {"29", "device-4"}});
  SeatingMapWindow& map = open_map(lab(4));
  // Tk's grid info is a flat list of options, so the search for "-column" skips whatever comes
  // before it. The pair is given as row, then column.
  const auto position = [&](int seat) {
    const std::string info = tk({"grid", "info", map.seat_button(seat).path()});
    int column = -1, row = -1;
    std::sscanf(info.substr(info.find("-column")).c_str(), "-column %d -row %d", &column, &row);
    return std::pair{row, column};
  };
  // A seat's number is row × columns + column. Seat 7 is 1 × 6 + 1 in six columns and 1 × 5 + 2 in
  // five, so it keeps its number and its computer but moves one cell to the right.
  EXPECT_EQ(position(7), (std::pair{1, 1}));

  map.columns_spin().call({"set", "5"});
  invoke(map.control("apply"));
  EXPECT_EQ(tk({"grid", "size", map.grid_frame().path()}), "5 5");
  EXPECT_EQ(position(7), (std::pair{1, 2}));
  EXPECT_EQ(text_of(map, 7), "โต๊ะ 8\nPC-1\nStudent 1");
  // Five by five leaves seats 0 to 24. Seat 24 is the last one kept, and 25 and 29 are gone from
  // the window and from the stored layout.
  const TextMap kept{{"7", "device-1"}, {"24", "device-2"}};
  EXPECT_EQ(map.seats(), kept);
  EXPECT_EQ(stored_layout(LAB), (Layout{5, 5, kept}));
  // The five columns share the whole width; none is left for a sixth.
  const auto [widths, heights] = cell_sizes(map);
  EXPECT_LE(*widths.rbegin() - *widths.begin(), 1);
  EXPECT_LE(*heights.rbegin() - *heights.begin(), 1);
  // Each width is rounded to whole pixels, so five columns may miss the frame's width by up to
  // five.
  EXPECT_NEAR(*widths.begin() * 5, std::stoi(map.grid_frame().winfo("width")), 5);
}

TEST_F(SeatingMapTest, SpinBoxesOutOfRangeShowTheLastGoodSizeUntilApplied) {
  SeatingMapWindow& map = open_map(lab(1));
  struct Case {
    const char* rows;
    const char* columns;
    const char* shown;    // grid size "columns rows" at the next refresh
    const char* applied;  // after apply_size
    const char* spins;    // the spin boxes then
  };
  // Each case starts from the size the one before applied. After 7 × 3, "40" and "abc" leave the
  // refresh at 7 rows and 3 columns; applying then limits 40 to 12 and keeps 3 for the text that
  // is no number. The boxes are judged separately: in the last case the empty rows box keeps 1
  // while the columns go to 12 at once.
  for (const Case c : {Case{"7", "3", "3 7", "3 7", "7 3"}, Case{"40", "abc", "3 7", "3 12", "12 3"},
                       Case{"0", "-2", "3 12", "1 1", "1 1"}, Case{"", "12", "12 1", "12 1", "1 12"}}) {
    map.rows_spin().call({"set", c.rows});
    map.columns_spin().call({"set", c.columns});
    timers.advance(1500ms);
    EXPECT_EQ(tk({"grid", "size", map.grid_frame().path()}), c.shown) << c.rows << " " << c.columns;
    invoke(map.control("apply"));
    EXPECT_EQ(tk({"grid", "size", map.grid_frame().path()}), c.applied) << c.rows << " " << c.columns;
    EXPECT_EQ(map.rows_spin().call({"get"}).str() + " " + map.columns_spin().call({"get"}).str(), c.spins);
  }
}

struct OverflowCase {
  const char* description;
  int count;                     // computers in the room
  int rows, columns;             // the grid before
  std::vector<ToolStep> script;  // answers to what follows the arrangement
  const char* box;               // what it said; nullptr: nothing
  int seated;                    // computers on a desk afterwards
  Layout stored;                 // the size stored afterwards (seats checked apart)
};
void PrintTo(const OverflowCase& c, std::ostream* out) { *out << c.description; }

class AutoArrangeTest : public SeatingMapTest, public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(AutoArrangeTest, SeatsInNameOrderAndOffersAGridForThoseLeftOut) {
  const OverflowCase& c = GetParam();
  // Both entries must disappear: device-77 is not in the room, and the computer with the highest
  // number must not keep the first desk just because it was there before.
  store->save_layout(LAB, c.rows, c.columns, {{"29", "device-77"}, {"0", "device-" + std::to_string(c.count)}});
  std::vector<DeviceRecord> devices;
  for (int n = c.count; n >= 1; --n) {
    DeviceRecord device = make_device(n, 0);
    char name[16];
    // Numbers divisible by three get capitals and the others small letters, and the computers are
    // added from last to first. Only an order by name that ignores case gives 1, 2, 3; compared by
    // bytes, PC-003 would come before pc-001. The leading zeros make the order of the text that of
    // the numbers.
    std::snprintf(name, sizeof name, n % 3 ? "pc-%03d" : "PC-%03d", n);
    device.computer_name = name;
    devices.push_back(device);
  }
  SeatingMapWindow& map = open_map(devices);
  std::vector<ToolStep> script = c.script;
  if (std::string(c.description) == "forty_in_five_by_six_enlarged")
    script.insert(script.begin(), meanwhile([&] { screenshot(map.window(), "seating-map-arrange-overflow.png"); }));
  ToolsDialogDriver driver(*interp, script);
  invoke(map.control("arrange"));
  EXPECT_TRUE(driver.done());
  std::vector<std::string> said;
  if (c.box) {
    std::string box = c.box;
    said.push_back(box.replace(box.find("$window"), 7, map.window().path()));
  }
  EXPECT_EQ(driver.seen(), said);
  TextMap expected;
  for (int seat = 0; seat < c.seated; ++seat) expected.set(std::to_string(seat), "device-" + std::to_string(seat + 1));
  EXPECT_EQ(map.seats(), expected);
  Layout stored = c.stored;
  // The table gives just the size. The seats are filled in from the expected order, so the
  // comparison covers the whole stored layout and would show an old seat left behind.
  stored.seats = expected;
  EXPECT_EQ(stored_layout(LAB), stored);
  EXPECT_EQ(map.shown_rows(), c.stored.rows);
  EXPECT_EQ(map.shown_columns(), c.stored.columns);
  EXPECT_EQ(map.rows_spin().call({"get"}).str() + "x" + map.columns_spin().call({"get"}).str(),
            std::to_string(c.stored.rows) + "x" + std::to_string(c.stored.columns));
  // Whole on the button, or in its tooltip where the cell is too small.
  const std::string cut = map.seat_tooltip(29);
  // Seat 29 holds the thirtieth computer in every case, as at least 30 are seated, and 30 is
  // divisible by three, hence the capitals.
  EXPECT_EQ(cut.empty() ? text_of(map, 29) : cut, "โต๊ะ 30\nPC-030\nStudent 30");
}

// Forty computers on 5 × 6 leave ten out. With six columns kept, six rows give 36 desks and seven
// give 42, so 7 × 6 is offered. For 150 even 12 × 12 has only 144, so the question names the six
// still left over, and a map already that large gets a notice instead of an offer.
INSTANTIATE_TEST_SUITE_P(
    Table, AutoArrangeTest,
    ::testing::Values(
        OverflowCase{"thirty_fit_without_a_question", 30, 5, 6, {}, nullptr, 30, {5, 6, {}}},
        OverflowCase{"forty_in_five_by_six_enlarged", 40, 5, 6, {press("yes")},
                     "question box over $window: จัดอัตโนมัติ: จัดที่นั่งได้ 30 เครื่อง อีก 10 เครื่องไม่มีที่นั่ง\n\n"
                     "ขยายผังเป็น 7 แถว × 6 คอลัมน์ ให้นั่งครบทุกเครื่องหรือไม่?",
                     40, {7, 6, {}}},
        OverflowCase{"forty_in_five_by_six_kept", 40, 5, 6, {press("no")},
                     "question box over $window: จัดอัตโนมัติ: จัดที่นั่งได้ 30 เครื่อง อีก 10 เครื่องไม่มีที่นั่ง\n\n"
                     "ขยายผังเป็น 7 แถว × 6 คอลัมน์ ให้นั่งครบทุกเครื่องหรือไม่?",
                     30, {5, 6, {}}},
        OverflowCase{"more_than_the_largest_grid", 150, 5, 6, {press("yes")},
                     "question box over $window: จัดอัตโนมัติ: จัดที่นั่งได้ 30 เครื่อง อีก 120 เครื่องไม่มีที่นั่ง\n\n"
                     "ขยายผังเป็น 12 แถว × 12 คอลัมน์ (ยังเหลือ 6 เครื่องที่ไม่มีที่นั่ง) หรือไม่?",
                     144, {12, 12, {}}},
        OverflowCase{"the_largest_grid_cannot_grow", 150, 12, 12, {press("ok")},
                     "information box over $window: จัดอัตโนมัติ: จัดที่นั่งได้ 144 เครื่อง อีก 6 เครื่องไม่มีที่นั่ง\n\n"
                     "ผังมีขนาดใหญ่สุดแล้ว (12 × 12)",
                     144, {12, 12, {}}}),
    [](const auto& p) { return std::string(p.param.description); });

TEST_F(SeatingMapTest, AnEmptyRoomArrangesToAnEmptyMapAndOffersOnlyTheEmptySeat) {
  store->save_layout(LAB, 5, 6, {{"2", "device-1"}});
  SeatingMapWindow& map = open_map(lab(1));
  // The room empties while its map stays open. Arranging then takes device-1 off its desk but
  // keeps the size, and with nobody left out no box opens.
  now += 30;
  classroom->remove_stale();
  invoke(map.control("arrange"));
  EXPECT_TRUE(map.seats().empty());
  EXPECT_EQ(stored_layout(LAB), (Layout{5, 6, {}}));

  invoke(map.edit_toggle());
  ToolsDialogDriver driver(*interp, {pick(0)});
  invoke(map.seat_button(0));
  EXPECT_EQ(driver.seen(), std::vector<std::string>{"picker เลือกเครื่อง • Deskmora v1.0.4: [0] — โต๊ะว่าง —"});
}

TEST_F(SeatingMapTest, ClearingAsksFirst) {
  const TextMap seats{{"0", "device-1"}, {"4", "device-2"}};
  store->save_layout(LAB, 4, 4, seats);
  SeatingMapWindow& map = open_map(lab(2));
  const std::string before = read_text(store->path());
  // "no" has to come first, while there are still seats that could be lost. "yes" then clears the
  // same map, and its size of 4 × 4 stays.
  for (const char* answer : {"no", "yes"}) {
    ToolsDialogDriver driver(*interp, {press(answer)});
    invoke(map.control("clear"));
    EXPECT_EQ(driver.seen(), std::vector<std::string>{"question box over " + map.window().path() +
                                                      ": ล้างแผนผัง: ต้องการล้างตำแหน่งเครื่องทั้งหมดหรือไม่?"});
    if (std::string(answer) == "no") {
      EXPECT_EQ(map.seats(), seats);
      EXPECT_EQ(read_text(store->path()), before);
    }
  }
  EXPECT_TRUE(map.seats().empty());
  EXPECT_EQ(stored_layout(LAB), (Layout{4, 4, {}}));
  EXPECT_EQ(text_of(map, 0), "โต๊ะ 1\nว่าง");
}

bool layout_notice_shown(const ConsoleNotices& notices) {
  return std::any_of(notices.active().begin(), notices.active().end(),
                     [](const Notice& notice) { return notice.kind == NoticeKind::layout_not_saved; });
}

// What saves the store after the map's own save failed.
enum class LaterSave { store, discovery_round, attendance_window, map };

struct LaterSaveCase {
  const char* description;
  LaterSave save;
  // With the map gone, nothing in its window can take the notice down, so the later save has to do
  // that by itself.
  bool map_closed = false;  // before the later save
};

void PrintTo(const LaterSaveCase& row, std::ostream* out) { *out << row.description; }

class LaterSaveTest : public SeatingMapTest, public ::testing::WithParamInterface<LaterSaveCase> {
 protected:
  void save_later(SeatingMapWindow& map) {
    switch (GetParam().save) {
      case LaterSave::store:
        // The test calls this first while renames still fail, and then the store's own save
        // throws. The error is expected there and must not end the test.
        try {
          store->save();
        } catch (const std::filesystem::filesystem_error&) {
        }
        break;
      // A round retries the save that failed.
      case LaterSave::discovery_round: discovered(lab(3)); break;
      // Opening the attendance window records today's students, which saves the whole store and
      // the waiting layout with it.
      case LaterSave::attendance_window: tools->open_attendance(); break;
      // Called without a catch: the map is expected to report a failed save through the notice and
      // not by throwing. This must not be combined with map_closed.
      case LaterSave::map: map.save(); break;
    }
  }
};

TEST_P(LaterSaveTest, AFailedSaveIsToldUntilALaterSaveHasWrittenIt) {
  auto ops = std::make_shared<FailingRenames>();
  // build() sets the fixture up anew on the file operations that can be made to fail, so it has to
  // come before the map is opened.
  build(ops);
  SeatingMapWindow& map = open_map(lab(3));
  ops->failing = true;
  invoke(map.control("arrange"));
  EXPECT_EQ(map.seats().size(), 3u);
  // The store keeps the new layout in memory although the file was not written. That is what lets
  // any later save of the store, whoever asks for it, put the layout on disk.
  EXPECT_EQ(store->get_layout(LAB).seats.size(), 3u);
  EXPECT_EQ(text_of(map, 2), "โต๊ะ 3\nPC-3\nStudent 3");
  EXPECT_TRUE(layout_notice_shown(context->notices));
  // A later save that fails too leaves the notice up.
  save_later(map);
  EXPECT_TRUE(layout_notice_shown(context->notices));
  EXPECT_FALSE(layout_stored(LAB));

  ops->failing = false;
  // The closed map is still passed to save_later(), which does not touch it for a discovery round,
  // the one save used with map_closed.
  if (GetParam().map_closed) map.close();
  save_later(map);
  EXPECT_EQ(stored_layout(LAB).seats.size(), 3u);
  EXPECT_FALSE(layout_notice_shown(context->notices));
}

INSTANTIATE_TEST_SUITE_P(Saves, LaterSaveTest,
                         ::testing::Values(LaterSaveCase{"the_store_saving", LaterSave::store},
                                           LaterSaveCase{"a_discovery_round", LaterSave::discovery_round},
                                           LaterSaveCase{"a_discovery_round_after_the_map_closed",
                                                         LaterSave::discovery_round, true},
                                           LaterSaveCase{"the_attendance_window_recording_today",
                                                         LaterSave::attendance_window},
                                           LaterSaveCase{"the_map_saving_again", LaterSave::map}),
                         [](const auto& p) { return std::string(p.param.description); });

TEST_F(SeatingMapTest, OneMapPerRoomComesToTheFrontWhenOpenedAgain) {
  DeviceRecord lab_2 = make_device(9, 0);
  lab_2.room_name = "Lab 2";
  std::vector<DeviceRecord> devices = lab(2);
  devices.push_back(lab_2);
  SeatingMapWindow& first = open_map(devices);
  invoke(first.edit_toggle());  // the teacher's work in it, which a second map would not have
  // Selecting the computer in Lab 2 makes it the first target, so the next map opens for its room.
  // Without a selection the first computer decides, which is Lab 1.
  classroom->set_selected(lab_2.key(), true);
  tools->open_seating_map();
  ASSERT_EQ(tools->seating_maps().size(), 2u);
  SeatingMapWindow& second = *tools->seating_maps().back();
  EXPECT_EQ(second.room().room_name, "Lab 2");
  ASSERT_TRUE(mapped(second.window()));

  struct Case {
    const char* description;
    bool select_lab_2;  // else the first computer's room, Lab 1
    SeatingMapWindow* expected;
    SeatingMapWindow* other;  // in front, with the focus, before
  };
  for (const Case& c : {Case{"Lab 1's map, behind Lab 2's", false, &first, &second},
                        Case{"Lab 2's map, behind Lab 1's", true, &second, &first}}) {
    SCOPED_TRACE(c.description);
    tk({"raise", c.other->window().path()});
    tk({"focus", "-force", c.other->window().path()});
    ManualTimers::serve_tk();
    // Makes sure that the other map really is in front and has the focus. If it were not, the
    // expected map could pass the checks below without having been raised.
    ASSERT_EQ(tk({"winfo", "toplevel", tk({"focus"})}), c.other->window().path());
    ASSERT_EQ(tk({"wm", "stackorder", c.other->window().path(), "isabove", c.expected->window().path()}), "1");
    classroom->set_selected(lab_2.key(), c.select_lab_2);
    tools->open_seating_map();
    // The same two objects in the same order: opening again neither adds a third map nor replaces
    // one.
    EXPECT_EQ(tools->seating_maps(), (std::vector<SeatingMapWindow*>{&first, &second}));
    ASSERT_TRUE(mapped(c.expected->window()));
    EXPECT_EQ(tk({"wm", "state", c.expected->window().path()}), "normal");
    EXPECT_EQ(tk({"winfo", "toplevel", tk({"focus"})}), c.expected->window().path());
    EXPECT_EQ(tk({"wm", "stackorder", c.expected->window().path(), "isabove", c.other->window().path()}), "1");
  }
  // Edit mode was switched on before any of this, so it also shows that the first map was brought
  // forward as it was and not built again.
  EXPECT_TRUE(first.edit_mode());
}

TEST_F(SeatingMapTest, TheMainWindowTakesItsMapsWithIt) {
  DeviceRecord lab_2 = make_device(9, 0);
  lab_2.room_name = "Lab 2";
  SeatingMapWindow& first = open_map({make_device(1, 0), lab_2});
  classroom->set_selected(lab_2.key(), true);
  tools->open_seating_map();
  ASSERT_EQ(tools->seating_maps().size(), 2u);
  // A copy of the handle, taken while the map is still there, so its path can be asked for after
  // the map has been dropped.
  const ui::Widget top = first.window();
  // Tk destroys every window below "." with it, so the maps go without their close button's script
  // being run. They still have to leave the list and cancel their timers.
  tk({"destroy", "."});
  EXPECT_FALSE(top.exists());
  EXPECT_TRUE(tools->seating_maps().empty());
  EXPECT_EQ(timers.pending(), 0u);
}

}  // namespace
}  // namespace deskmora::testing
