// "ทั้งห้อง" in "การ์ดต่อแถว": every card the search lets through in view
// without scrolling, on the real fonts, down to the compact card; the
// header and the LAN notice in one line meanwhile; the choice stored as its
// own value.
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "card_fixture.h"
#include "console/app/main_window/main_window.h"
#include "console/ui/text_fit.h"

namespace deskmora::testing {
namespace {

class WholeRoomTest : public CardsTest {
 protected:
  void choose(const char* text) {
    tk({"set", window->cards_per_row_var.name(), text});
    window->change_cards_per_row();
  }
  // The window at `size` with the layouts that follow done.
  void resize_to(const std::string& size) {
    tk({"wm", "geometry", ".", size});
    tk({"update"});
    timers.advance(kRelayoutDelay + kViewCheckDelay);
    tk({"update"});
    timers.advance(kRelayoutDelay + kViewCheckDelay);
    tk({"update"});
  }
  std::vector<DeviceKey> add_room(int count) {
    std::vector<DeviceSpec> specs;
    for (int i = 0; i < count; ++i) {
      specs.push_back({"127.0.1." + std::to_string(i + 1), "LAB-PC" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1),
                       i % 3 == 0 ? "" : "ด.ญ. สุดารัตน์ แก้วมณี", "ห้องคอมพิวเตอร์ 1", "3.3.3", i % 3 != 0});
    }
    return add_devices(specs);
  }
  int number(std::initializer_list<ui::TclObj> words) { return std::stoi(tk(words)); }
};

TEST_F(WholeRoomTest, TheChoiceIsStoredAsItsOwnValueAndTheHeaderGoesToOneLineMeanwhile) {
  open_shown_window(5);
  resize_to("1366x768");
  const int cards_top = number({"winfo", "rooty", window->grid().canvas().path()});
  const int header_height = number({"winfo", "height", ".header"});

  choose(WHOLE_ROOM_CHOICE);
  tk({"update"});
  EXPECT_EQ(window->context().config().cards_per_row, CARDS_PER_ROW_WHOLE_ROOM);
  std::ifstream file(data.data_dir() / CONFIG_FILE_NAME);
  const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(stored.find("\"cards_per_row\": \"whole_room\""), std::string::npos) << stored;
  EXPECT_EQ(tk({"set", window->cards_per_row_var.name()}), WHOLE_ROOM_CHOICE);
  // One line: the title beside the brand, the LAN notice in the header.
  EXPECT_EQ(tk({"winfo", "ismapped", ".notice"}), "0");
  EXPECT_EQ(tk({"winfo", "ismapped", ".header.lan"}), "1");
  EXPECT_EQ(window->lan_notice_var.get(), LAN_NOTICE_TEXT);
  EXPECT_GT(number({"winfo", "x", ".header.title.heading"}), number({"winfo", "x", ".header.title.brand"}));
  EXPECT_LT(number({"winfo", "height", ".header"}), header_height);
  EXPECT_GE(cards_top - number({"winfo", "rooty", window->grid().canvas().path()}), 80)
      << "the card area gains the header's second line and the LAN bar";

  // Where the header's line is short, the LAN notice is cut with "…".
  resize_to("1024x700");
  const std::string lan = tk({".header.lan", "cget", "-text"});
  EXPECT_EQ(lan.rfind("…"), lan.size() - std::string("…").size()) << lan;
  EXPECT_LE(number({"winfo", "x", ".header.lan"}) + number({"winfo", "width", ".header.lan"}),
            number({"winfo", "x", ".header.clock"}));
  resize_to("1366x768");

  // A number again brings the two lines and the LAN bar back.
  choose("4");
  tk({"update"});
  EXPECT_EQ(window->context().config().cards_per_row, 4);
  EXPECT_EQ(tk({"winfo", "ismapped", ".notice"}), "1");
  EXPECT_EQ(tk({"winfo", "ismapped", ".header.lan"}), "0");
  EXPECT_EQ(number({"winfo", "height", ".header"}), header_height);
  EXPECT_EQ(number({"winfo", "rooty", window->grid().canvas().path()}), cards_top);
}

TEST_F(WholeRoomTest, AStoredWholeRoomOpensAsTheWholeRoom) {
  TeacherConfig config = keyed_config();
  config.cards_per_row = CARDS_PER_ROW_WHOLE_ROOM;
  store_config(config);
  open_window();
  EXPECT_EQ(tk({"set", window->cards_per_row_var.name()}), WHOLE_ROOM_CHOICE);
  EXPECT_TRUE(window->grid().whole_room());
  tk({"update"});
  EXPECT_EQ(tk({"winfo", "ismapped", ".notice"}), "0");
}

struct RoomCase {
  const char* size;
  int computers;
  // All in view; else even the compact card is too big for the room (its
  // texts and buttons take some 150 px above and below its picture), and
  // the view scrolls.
  bool in_view;
};

void PrintTo(const RoomCase& row, std::ostream* out) { *out << row.size << ", " << row.computers << " computers"; }

class WholeRoomSizes : public WholeRoomTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(WholeRoomSizes, EveryCardIsInViewWithoutScrollingDownToTheCompactCard) {
  const RoomCase& row = GetParam();
  open_shown_window(5);
  const std::vector<DeviceKey> keys = add_room(row.computers);
  choose(WHOLE_ROOM_CHOICE);
  resize_to(row.size);

  CardGrid& grid = window->grid();
  const CardLayoutMetrics metrics = grid.metrics();
  EXPECT_GE(metrics.card_width, SMALLEST_ROOM_CARD_WIDTH);
  const int view_height = number({"winfo", "height", grid.canvas().path()});
  const int view_width = number({"winfo", "width", grid.canvas().path()});
  // The height the layout counted on is the one Tk gives the cards.
  const LineHeight line_height = [&](const ui::TclObj& font) {
    return number({"font", "metrics", font, "-linespace"});
  };
  // (counted with a selected card's border, the thickest).
  const ui::Widget& first = card(keys.front()).parts().frame;
  EXPECT_EQ(card_height(metrics, line_height),
            number({"winfo", "reqheight", first.path()}) + 2 * (3 - std::stoi(first.cget("-highlightthickness"))));
  int lowest = 0;
  for (const DeviceKey& key : keys) {
    const ui::Widget& frame = card(key).parts().frame;
    ASSERT_EQ(frame.winfo("manager"), "grid") << key;
    lowest = std::max(lowest, number({"winfo", "y", frame.path()}) + number({"winfo", "height", frame.path()}));
    EXPECT_LE(number({"winfo", "x", frame.path()}) + number({"winfo", "width", frame.path()}), view_width) << key;
  }
  if (row.in_view) {
    EXPECT_LE(lowest, view_height) << metrics.columns << " columns of " << metrics.card_width << " px";
    EXPECT_EQ(tk({grid.canvas().path(), "yview"}), "0.0 1.0");
  } else {
    // The smallest card, as many across as the width takes.
    EXPECT_GT(lowest, view_height);
    EXPECT_LT(card_layout_metrics_in_columns(view_width, metrics.columns + 1).card_width, SMALLEST_ROOM_CARD_WIDTH);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, WholeRoomSizes,
                         ::testing::Values(RoomCase{"1024x700", 6, false}, RoomCase{"1024x700", 24, false},
                                           RoomCase{"1024x700", 40, false}, RoomCase{"1366x768", 6, true},
                                           RoomCase{"1366x768", 12, true}, RoomCase{"1366x768", 24, false},
                                           RoomCase{"1920x1080", 6, true}, RoomCase{"1920x1080", 24, true},
                                           RoomCase{"1920x1080", 40, false}));

struct PartsCase {
  const char* size;
  int computers;
  int card_width;
};

void PrintTo(const PartsCase& row, std::ostream* out) { *out << row.size << ", " << row.computers << " computers"; }

class TwoLineParts : public WholeRoomTest, public ::testing::WithParamInterface<PartsCase> {};

// The demo's classroom at a lab's screen size: the meta line is two lines
// high on these cards, and its room, "ห้องคอมพิวเตอร์ 1", is longer than what
// is left of the first line after the name and the address. The status
// lines hold every part a card can show.
TEST_P(TwoLineParts, TheMetaAndStatusLinesBreakOnlyBetweenWholeParts) {
  const PartsCase& row = GetParam();
  const std::string room = "ห้องคอมพิวเตอร์ 1";
  open_shown_window(5);
  std::vector<DeviceSpec> specs;
  for (int i = 0; i < row.computers; ++i) {
    const std::string number = std::to_string(i + 1);
    specs.push_back({"127.0.10." + number, "LAB-PC" + std::string(i < 9 ? "0" : "") + number,
                     i % 4 == 3 ? "" : "ด.ญ. สุดารัตน์ แก้วมณี", room, "3.3.3", i % 4 != 3, 1 + i % 2, i % 3 == 0});
  }
  const std::vector<DeviceKey> keys = add_devices(specs);
  choose(WHOLE_ROOM_CHOICE);
  resize_to(row.size);
  ASSERT_EQ(window->grid().metrics().card_width, row.card_width);

  int two_line_metas = 0;
  for (const DeviceKey& key : keys) {
    SCOPED_TRACE(key);
    DeviceCard& c = card(key);
    struct Line {
      const ui::Widget* label;
      const ui::FittedLabel* fit;
      std::string full;
    };
    for (const Line& line : {Line{&c.parts().meta_label, c.parts().meta_fit.get(), c.parts().meta.get()},
                             Line{&c.parts().status_label, c.parts().status_fit.get(), c.parts().status.get()}}) {
      SCOPED_TRACE(line.full);
      const std::string shown = cget(*line.label, "-text");
      EXPECT_EQ(shown, line.fit->shown());
      const ui::MeasureText measure = ui::tk_measure(*interp, ui::TclObj(cget(*line.label, "-font")));
      // Each line but the last ends with a part and its "•", and the next
      // begins where the following part does.
      std::string_view rest = line.full;
      std::string_view lines = shown;
      for (std::size_t end = lines.find('\n');; end = lines.find('\n')) {
        const std::string_view one = lines.substr(0, end);
        EXPECT_LE(measure(one), text_area(*line.label)) << one;
        if (end == std::string_view::npos) {
          if (line.fit->cut()) {
            EXPECT_TRUE(rest.starts_with(one.substr(0, one.size() - ui::ELLIPSIS.size()))) << one;
          } else {
            EXPECT_EQ(one, rest);
          }
          break;
        }
        ASSERT_TRUE(one.ends_with(" •")) << one;
        const std::string_view parts = one.substr(0, one.size() - std::string_view(" •").size());
        ASSERT_TRUE(rest.starts_with(std::string(parts) + " • ")) << one;
        rest.remove_prefix(parts.size() + std::string_view(" • ").size());
        lines.remove_prefix(end + 1);
      }
    }
    if (cget(c.parts().meta_label, "-height") == "2") {
      ++two_line_metas;
      // The room whole on the second line.
      EXPECT_TRUE(c.parts().meta_fit->shown().ends_with("\n" + room)) << c.parts().meta_fit->shown();
    }
  }
  EXPECT_GT(two_line_metas, 0) << "no card's meta line is two lines high";
}

// The card widths of the demo at 1366 × 768 under a window manager (its
// frame and title bar take a little of the screen): 207 px with 6
// computers, the compact 157 px with 24.
INSTANTIATE_TEST_SUITE_P(Screens, TwoLineParts,
                         ::testing::Values(PartsCase{"1364x748", 6, 207}, PartsCase{"1366x748", 24, 157}));

}  // namespace
}  // namespace deskmora::testing
