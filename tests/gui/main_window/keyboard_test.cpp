// The main window by keyboard: Ctrl+F to the search field, Escape there
// empties it, F5 searches again as "↻  ค้นหาใหม่" does, Ctrl+A selects the
// text of an entry or spin box; and the summary line says a search runs until it has ended.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <tk.h>

#include "console/ui/keyboard_focus.h"
#include "support/console_fixture.h"

namespace deskmora::testing {
namespace {

using namespace std::chrono_literals;

const std::string kSearch = ".controls.search";
const std::string kCountLine = "ออนไลน์ 1 เครื่อง • นักเรียนล็อกอิน 1 คน";

class KeyboardTest : public ConsoleTest {
 protected:
  // A key pressed while `widget` has the keyboard focus, as the X server
  // would deliver it.
  void press(const std::string& widget, const std::string& sequence) {
    // Tk hands a key to the window that holds the display's focus; the
    // other window tests on this display may take it at any moment, so it
    // is taken back until this window has it, and the key follows at once.
    // (Not on the main window itself: Tk 8.6 can crash forcing the focus
    // onto a toplevel again and again while another program takes it.)
    ASSERT_NE(widget, ".");
    auto last_try = std::chrono::steady_clock::now() - 1s;
    ASSERT_TRUE(pump_until([&] {
      if (std::chrono::steady_clock::now() - last_try >= 100ms) {
        tk({"focus", "-force", widget});
        last_try = std::chrono::steady_clock::now();
      }
      ManualTimers::serve_tk();
      return tk({"focus"}) == widget;
    }));
    tk({"event", "generate", widget, sequence});
    ManualTimers::serve_tk();
  }
  void TearDown() override {
    restore_keys();
    ConsoleTest::TearDown();
  }

  // The F and A keys as the Thai (Kedmanee) layout has them: ด and ฟ, as
  // Thai keysyms or as the Unicode ones some layouts give; the keys are put
  // back when the test ends.
  void thai_keyboard(bool unicode_keysyms) {
    Display* display = Tk_Display(Tk_MainWindow(interp->raw()));
    struct Key {
      KeySym latin, thai, thai_shifted, unicode, unicode_shifted;
    };
    for (const Key key : {Key{XK_f, XK_Thai_dodek, XK_Thai_sarao, 0x1000E14, 0x1000E42},
                          Key{XK_a, XK_Thai_fofan, XK_Thai_ru, 0x1000E1F, 0x1000E24}}) {
      const KeyCode code = XKeysymToKeycode(display, key.latin);
      ASSERT_NE(code, 0);
      int per_code = 0;
      KeySym* kept = XGetKeyboardMapping(display, code, 1, &per_code);
      kept_keys_.push_back({code, std::vector<KeySym>(kept, kept + per_code)});
      XFree(kept);
      KeySym thai[2] = {unicode_keysyms ? key.unicode : key.thai,
                        unicode_keysyms ? key.unicode_shifted : key.thai_shifted};
      XChangeKeyboardMapping(display, code, 2, thai, 1);
    }
    XSync(display, False);
    ManualTimers::serve_tk();  // Tk reads the new mapping
  }
  void restore_keys() {
    if (kept_keys_.empty() || !interp) return;
    Display* display = Tk_Display(Tk_MainWindow(interp->raw()));
    for (auto& [code, keysyms] : kept_keys_) {
      XChangeKeyboardMapping(display, code, static_cast<int>(keysyms.size()), keysyms.data(), 1);
    }
    XSync(display, False);
    kept_keys_.clear();
  }

  // The window's own focus: another program on the same display (the
  // other window tests) may hold the display's focus meanwhile.
  std::string focus() { return tk({"focus", "-lastfor", "."}); }
  // An entry's selection is also the display's PRIMARY selection, which the
  // other window tests on this display take away when they select text;
  // kept to itself, the entry shows what the keys did.
  void keep_selection_private(const std::string& entry) { tk({entry, "configure", "-exportselection", 0}); }
  std::string selected_range(const std::string& entry) {
    if (tk({entry, "selection", "present"}) != "1") return "none";
    return tk({entry, "index", "sel.first"}) + "-" + tk({entry, "index", "sel.last"});
  }

 private:
  std::vector<std::pair<KeyCode, std::vector<KeySym>>> kept_keys_;
};

enum class Layout { latin, thai, thai_unicode };

struct FindCase {
  const char* name;
  const char* from;      // where the focus is when the key comes
  const char* sequence;
  Layout layout = Layout::latin;
};

void PrintTo(const FindCase& row, std::ostream* out) { *out << row.name; }

class FindKeyTest : public KeyboardTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindKeyTest, PutsTheFocusInTheSearchFieldWithItsTextSelected) {
  const FindCase& row = GetParam();
  open_window_with_key();
  keep_selection_private(kSearch);
  window->search_var.set("PC-07");
  if (row.layout != Layout::latin) thai_keyboard(row.layout == Layout::thai_unicode);
  press(row.from, row.sequence);
  EXPECT_EQ(focus(), kSearch);
  EXPECT_EQ(selected_range(kSearch), "0-5");
  EXPECT_EQ(window->search_var.get(), "PC-07");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FindKeyTest,
    ::testing::Values(FindCase{"ctrl_f_on_the_header", ".header", "<Control-KeyPress-f>"},
                      FindCase{"ctrl_f_on_a_button", ".actions.lock", "<Control-KeyPress-f>"},
                      FindCase{"ctrl_f_with_caps_lock", ".header", "<Control-KeyPress-F>"},
                      FindCase{"ctrl_f_in_the_search_field", ".controls.search", "<Control-KeyPress-f>"},
                      FindCase{"ctrl_f_on_a_thai_keyboard", ".header", "<Control-KeyPress-Thai_dodek>", Layout::thai},
                      FindCase{"ctrl_f_on_a_thai_keyboard_of_unicode_keysyms", ".header",
                               "<Control-KeyPress-U0E14>", Layout::thai_unicode}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Tab went right to left along the header and the tools bar (in the order
// their buttons were made) and so jumped about the window.
TEST_F(KeyboardTest, TabFollowsTheMainWindowFromTheTop) {
  open_window_with_key();
  std::vector<std::string> reached{kSearch};
  for (int step = 0; step < 60; ++step) {
    press(reached.back(), "<Tab>");
    const std::string next = tk({"focus"});
    if (next == reached.front()) break;
    reached.push_back(next);
  }
  ASSERT_GT(reached.size(), 3u);
  // One round: from the search field down and back round to it from the top.
  const auto top = std::min_element(reached.begin(), reached.end(), [&](const std::string& a, const std::string& b) {
    return std::stoi(tk({"winfo", "rooty", a})) < std::stoi(tk({"winfo", "rooty", b}));
  });
  std::vector<std::string> round(top, reached.end());
  round.insert(round.end(), reached.begin(), top);
  EXPECT_EQ(reading_order_break(*interp, round), "");
  // The last Tab came back to the search field, and rings it.
  EXPECT_EQ(ui::focus_ring_target(*interp, "."), reached.front());
}

TEST_F(KeyboardTest, EscapeInTheSearchFieldEmptiesItAndShowsEveryCard) {
  network.set_devices({make_device(1, now), make_device(2, now)});
  open_window_with_key();
  window->apply_devices({make_device(1, now), make_device(2, now)});
  window->search_var.set("PC-01");
  timers.advance(10ms);
  const std::size_t layouts_before = layouts.size();
  // Escape elsewhere leaves the search alone.
  press(".actions.lock", "<KeyPress-Escape>");
  EXPECT_EQ(window->search_var.get(), "PC-01");
  press(kSearch, "<KeyPress-Escape>");
  EXPECT_EQ(window->search_var.get(), "");
  EXPECT_EQ(tk({kSearch, "get"}), "");
  // The grid follows the emptied filter.
  EXPECT_GT(layouts.size(), layouts_before);
}

struct SelectAllCase {
  const char* name;
  const char* command;  // the entry's Tk command
  Layout layout = Layout::latin;
  const char* sequence = "<Control-KeyPress-a>";
};

void PrintTo(const SelectAllCase& row, std::ostream* out) { *out << row.name; }

class SelectAllTest : public KeyboardTest, public ::testing::WithParamInterface<SelectAllCase> {};

TEST_P(SelectAllTest, CtrlASelectsTheWholeText) {
  open_window_with_key();
  // An entry of another window of the console, as the tool windows have.
  tk({"toplevel", ".other"});
  tk({GetParam().command, ".other.entry"});
  tk({"pack", ".other.entry"});
  ASSERT_TRUE(pump_until([&] { return tk({"winfo", "ismapped", ".other.entry"}) == "1"; }));
  keep_selection_private(".other.entry");
  tk({".other.entry", "insert", 0, "ห้อง 101"});
  tk({".other.entry", "icursor", 3});
  if (GetParam().layout != Layout::latin) thai_keyboard(GetParam().layout == Layout::thai_unicode);
  press(".other.entry", GetParam().sequence);
  EXPECT_EQ(selected_range(".other.entry"), "0-8");
  EXPECT_EQ(tk({".other.entry", "index", "insert"}), "8");
  EXPECT_EQ(tk({".other.entry", "get"}), "ห้อง 101");
}

INSTANTIATE_TEST_SUITE_P(Entries, SelectAllTest,
                         ::testing::Values(SelectAllCase{"tk_entry", "entry"},
                                           SelectAllCase{"themed_entry", "ttk::entry"},
                                           SelectAllCase{"tk_entry_on_a_thai_keyboard", "entry", Layout::thai,
                                                         "<Control-KeyPress-Thai_fofan>"},
                                           SelectAllCase{"themed_entry_on_a_thai_keyboard", "ttk::entry",
                                                         Layout::thai_unicode, "<Control-KeyPress-U0E1F>"},
                                           SelectAllCase{"tk_spin_box", "spinbox"},
                                           SelectAllCase{"themed_spin_box", "ttk::spinbox"},
                                           SelectAllCase{"tk_spin_box_on_a_thai_keyboard", "spinbox", Layout::thai,
                                                         "<Control-KeyPress-Thai_fofan>"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(KeyboardTest, CtrlAInTheSearchFieldSelectsItsText) {
  open_window_with_key();
  keep_selection_private(kSearch);
  window->search_var.set("ด.ญ. ปรียา");
  tk({kSearch, "icursor", 2});
  press(kSearch, "<Control-KeyPress-a>");
  EXPECT_EQ(selected_range(kSearch), "0-10");
  // Ctrl+Shift+A keeps Tk's own meaning: select back to the line's start.
  tk({kSearch, "selection", "clear"});
  tk({kSearch, "icursor", 2});
  press(kSearch, "<Shift-Control-KeyPress-A>");
  EXPECT_EQ(selected_range(kSearch), "0-2");
}

// How a search is started by hand: a key on a widget, or the button.
struct SearchCase {
  const char* name;
  const char* widget;
  const char* sequence;  // nullptr: the widget is the button, invoked
};

void PrintTo(const SearchCase& row, std::ostream* out) { *out << row.name; }

class SearchAgainTest : public KeyboardTest, public ::testing::WithParamInterface<SearchCase> {
 protected:
  void start_search() {
    if (GetParam().sequence == nullptr) {
      tk({GetParam().widget, "invoke"});
    } else {
      press(GetParam().widget, GetParam().sequence);
    }
  }
};

TEST_P(SearchAgainTest, TheSummarySaysSoUntilTheRoundEnds) {
  network.set_devices({make_device(1, now)});
  open_window_with_key();
  timers.advance(300ms);  // the first round, from the 250 ms attempt
  ASSERT_TRUE(drain_until([&] { return !window->discovery().running() && table_keys().size() == 1; }));
  timers.advance(1000ms);
  ASSERT_EQ(window->summary_var.get(), kCountLine);

  network.hold_discovery(true);
  start_search();
  EXPECT_TRUE(window->discovery().running());
  ASSERT_TRUE(pump_until([&] { return network.discover_calls().size() == 2; }));  // on a worker
  EXPECT_EQ(window->summary_var.get(), SEARCHING_SUMMARY);
  EXPECT_EQ(tk({".controls.summary", "cget", "-text"}), SEARCHING_SUMMARY);
  // The clock rewrites the summary every second, and other events come in:
  // the searching text stays while the round runs.
  timers.advance(3000ms);
  window->toggle_selection(make_device(1, now).key());
  EXPECT_EQ(window->summary_var.get(), SEARCHING_SUMMARY);

  network.hold_discovery(false);
  ASSERT_TRUE(drain_until([&] { return !window->discovery().running(); }));
  EXPECT_EQ(window->summary_var.get(), kCountLine);
  timers.advance(1000ms);
  EXPECT_EQ(window->summary_var.get(), kCountLine);
}

INSTANTIATE_TEST_SUITE_P(Ways, SearchAgainTest,
                         ::testing::Values(SearchCase{"the_button", ".header.refresh", nullptr},
                                           SearchCase{"f5_on_the_header", ".header", "<KeyPress-F5>"},
                                           SearchCase{"f5_on_a_card_area_widget", ".cards", "<KeyPress-F5>"},
                                           SearchCase{"f5_in_the_search_field", ".controls.search", "<KeyPress-F5>"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(KeyboardTest, AFailedRoundStartedByHandShowsItsError) {
  open_window_with_key();
  timers.advance(300ms);
  ASSERT_TRUE(drain_until([&] { return !window->discovery().running(); }));
  network.hold_discovery(true);
  network.set_discovery_error("ค้นหาเครื่องในวง LAN ไม่สำเร็จ: ไม่มีเครือข่าย");
  press(".header", "<KeyPress-F5>");
  ASSERT_TRUE(pump_until([&] { return network.discover_calls().size() == 2; }));
  timers.advance(1000ms);
  EXPECT_EQ(window->summary_var.get(), SEARCHING_SUMMARY);
  network.hold_discovery(false);
  ASSERT_TRUE(drain_until([&] { return !window->discovery().running(); }));
  EXPECT_EQ(window->summary_var.get(), "ค้นหาเครื่องในวง LAN ไม่สำเร็จ: ไม่มีเครือข่าย");
}

TEST_F(KeyboardTest, TheRegularRhythmAndAPressWithoutKeySayNothing) {
  // The rounds of the 4 s rhythm leave the summary to the clock.
  open_window_with_key();
  network.hold_discovery(true);
  timers.advance(1300ms);  // the 250 ms round runs, the clock ticks at 1000 ms
  ASSERT_TRUE(window->discovery().running());
  EXPECT_EQ(window->summary_var.get(), "ออนไลน์ 0 เครื่อง • นักเรียนล็อกอิน 0 คน");
  network.hold_discovery(false);
  ASSERT_TRUE(drain_until([&] { return !window->discovery().running(); }));
}

TEST_F(KeyboardTest, APressWithoutAKeyStartsNothingAndSaysNothing) {
  open_window();  // no key: the prompt comes at 150 ms; the test stays before it
  const std::string before = window->summary_var.get();
  press(".header", "<KeyPress-F5>");
  EXPECT_FALSE(window->discovery().running());
  EXPECT_EQ(window->summary_var.get(), before);
  EXPECT_TRUE(network.discover_calls().empty());
}

}  // namespace
}  // namespace deskmora::testing
