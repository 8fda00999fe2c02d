// A classroom of twelve cards at the window's first size: every card gets
// the room it asks for, and with DESKMORA_SCREENSHOT=<file.png> the window
// is saved as a picture to look at.
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "card_fixture.h"

namespace deskmora::testing {
namespace {

TEST_F(CardsTest, TwelveCardsGetTheRoomTheyAskFor) {
  open_shown_window(5);
  const char* students[] = {"สมชาย ใจดี", "สุดา แสงทอง", "", "Nattapong K.", "กมล ศรีสุข", "ปวีณา มณีรัตน์",
                            "", "ธนากร วงศ์ใหญ่", "อรทัย บุญมา", "Peter Lim", "วิภาวี ทองคำ", "ณัฐวุฒิ แก้วใส"};
  std::vector<DeviceKey> keys;
  for (int i = 0; i < 12; ++i) {
    DeviceSpec spec{"127.0.0." + std::to_string(101 + i), "LAB-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1),
                    students[i], "ห้อง 204", i == 5 ? "" : "1.0.4", students[i][0] != '\0', i == 3 ? 2 : 1, i == 7};
    const DeviceKey key = make_device(spec).key();
    if (i == 1 || i == 4) window->classroom().set_selected(key, true);
    keys.push_back(add_device(spec));
  }
  // Once Tk has placed the cards, their first pictures come: screens of
  // several shapes, and one card still waits for its first picture.
  ManualTimers::serve_tk();
  for (int i = 0; i < 12; ++i) {
    if (i == 10) continue;
    const int width = i == 6 ? 480 : 640, height = i == 6 ? 360 : i == 9 ? 400 : 360;
    deliver_picture(keys[static_cast<std::size_t>(i)], sharp_jpeg(desktop(width, height)));
  }
  card(keys[11]).show_unresponsive();
  auto has_source = [&](const DeviceKey& key) { return entry(key)->screen.source() != nullptr; };
  std::size_t with_source = 0;
  for (const DeviceKey& key : keys) with_source += has_source(key) ? 1 : 0;
  ASSERT_EQ(with_source, 11u);

  for (int per_row : {5, 8, 3}) {
    SCOPED_TRACE(std::to_string(per_row) + " per row");
    window->cards_per_row_var.set(per_row);
    window->change_cards_per_row();
    timers.advance(kViewCheckDelay);
    CardGrid& grid = window->grid();
    const int view_width = std::stoi(grid.canvas().winfo("width"));
    const CardLayoutMetrics metrics = card_layout_metrics(view_width, per_row);
    const ui::Size box{metrics.image_width, metrics.image_height};
    for (const DeviceKey& key : keys) {
      SCOPED_TRACE(key);
      DeviceCard& c = card(key);
      ASSERT_EQ(c.parts().frame.winfo("manager"), "grid");
      // No text line, check box or button is squeezed below what it asks for.
      for (const ui::Widget* widget : {&c.parts().select_widget, &c.parts().version_label, &c.parts().name_label, &c.parts().meta_label,
                                       &c.parts().status_label, &c.parts().buttons[0], &c.parts().buttons[1], &c.parts().buttons[2]}) {
        if (c.parts().frame.winfo("ismapped") != "1") break;  // scrolled out of view: not drawn
        EXPECT_GE(std::stoi(widget->winfo("height")), std::stoi(widget->winfo("reqheight"))) << widget->path();
        EXPECT_GE(std::stoi(widget->winfo("width")), std::stoi(widget->winfo("reqwidth"))) << widget->path();
      }
      // Pictures of cards out of view are rendered when they are scrolled in
      // (checked below).
      if (has_source(key) && grid.card_in_view(c, grid.view_span())) {
        ASSERT_NE(c.picture().photo, nullptr);
        EXPECT_EQ(c.picture().photo->size(), box);
        EXPECT_EQ(c.picture().size, box);
        // The 3 px border of a selected card takes 2 px more than the picture
        // area leaves spare, so only unselected cards show it whole.
        if (!window->classroom().is_selected(key) && c.parts().frame.winfo("ismapped") == "1") {
          EXPECT_GE(std::stoi(c.parts().image.winfo("width")), metrics.image_width);
          EXPECT_EQ(std::stoi(c.parts().image.winfo("height")), metrics.image_height);
        }
      }
    }

    // Scrolled through the whole grid, every card with a source shows it at
    // the layout's size once it is in view.
    std::set<DeviceKey> seen;
    for (const char* fraction : {"0", "0.25", "0.5", "0.75", "1"}) {
      tk({grid.canvas().path(), "yview", "moveto", fraction});
      ManualTimers::serve_tk();
      const CardGrid::ViewSpan span = grid.view_span();
      for (const DeviceKey& key : keys) {
        if (!has_source(key) || !grid.card_in_view(card(key), span)) continue;
        seen.insert(key);
        ASSERT_NE(card(key).picture().photo, nullptr) << key;
        EXPECT_EQ(card(key).picture().photo->size(), box) << key;
      }
    }
    EXPECT_EQ(seen.size(), with_source);
    tk({grid.canvas().path(), "yview", "moveto", "0"});
    ManualTimers::serve_tk();

    if (const char* path = std::getenv("DESKMORA_SCREENSHOT")) {
      std::string file = path;
      if (per_row != 5) file = file.substr(0, file.rfind('.')) + "-" + std::to_string(per_row) + ".png";
      const std::string geometry = window->root().winfo("width") + "x" + window->root().winfo("height") + "+" +
                                   window->root().winfo("rootx") + "+" + window->root().winfo("rooty");
      const std::string command = "import -window root -crop " + geometry + " +repage '" + file + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
  }
}

}  // namespace
}  // namespace deskmora::testing
