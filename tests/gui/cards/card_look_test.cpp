// A classroom of twelve cards at the window's first size: every card gets
// the room it asks for, and with DESKMORA_SCREENSHOT=<file.png> the window
// is saved as a picture to look at.
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "card_fixture.h"

namespace deskmora::testing {
namespace {

using namespace std::chrono_literals;

// Something like a desktop: a wallpaper gradient, a bright window with rows
// of dark strokes standing in for text, and a task bar.
ui::Picture desktop(int width, int height, int seed) {
  ui::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int r = 20 + 50 * y / height + seed * 9 % 40, g = 70 + 100 * x / width, b = 150 + 70 * (x + y) / (width + height);
      const bool in_window = x > width / 8 + seed * 7 % 60 && x < width * 5 / 8 && y > height / 6 && y < height * 3 / 4;
      if (in_window) {
        r = g = b = 236;
        if (y < height / 6 + 18) {
          r = 40, g = 70, b = 120;
        } else if ((y - height / 6) % 14 > 3 && (y - height / 6) % 14 < 11 && (x * 7 + y * 3) % 11 < 6) {
          r = g = b = 30;
        }
      }
      if (y > height - 24) r = 15, g = 23, b = 42;
      picture.rgb[i++] = static_cast<std::uint8_t>(r);
      picture.rgb[i++] = static_cast<std::uint8_t>(g);
      picture.rgb[i++] = static_cast<std::uint8_t>(b);
    }
  }
  return picture;
}

TEST_F(CardsTest, TwelveCardsGetTheRoomTheyAskFor) {
  open_shown_window(5);
  const char* students[] = {"สมชาย ใจดี", "สุดา แสงทอง", "", "Nattapong K.", "กมล ศรีสุข", "ปวีณา มณีรัตน์",
                            "", "ธนากร วงศ์ใหญ่", "อรทัย บุญมา", "Peter Lim", "วิภาวี ทองคำ", "ณัฐวุฒิ แก้วใส"};
  std::vector<std::string> keys;
  for (int i = 0; i < 12; ++i) {
    DeviceSpec spec{"127.0.0." + std::to_string(101 + i), "LAB-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1),
                    students[i], "ห้อง 204", i == 5 ? "" : "1.0.4", students[i][0] != '\0', i == 3 ? 2 : 1, i == 7};
    const std::string key = make_device(spec).key();
    if (i == 1 || i == 4) window->selected_keys.insert(key);
    keys.push_back(add_device(spec));
    // Screens of several shapes; one card still waits for its first picture.
    if (i == 10) continue;
    const int width = i == 6 ? 480 : 640, height = i == 6 ? 360 : i == 9 ? 400 : 360;
    window->thumbnail_sources[key] = jpeg_source(desktop(width, height, i));
  }
  card(keys[11]).status.set(CARD_STATUS_UNRESPONSIVE);

  for (int per_row : {5, 8, 3}) {
    SCOPED_TRACE(std::to_string(per_row) + " per row");
    window->cards_per_row_var.set(per_row);
    window->change_cards_per_row();
    pump_for(300ms);
    const int view_width = std::stoi(window->canvas.winfo("width"));
    const CardLayoutMetrics metrics = card_layout_metrics(view_width, per_row);
    for (const std::string& key : keys) {
      SCOPED_TRACE(key);
      DeviceCard& c = card(key);
      ASSERT_EQ(c.frame.winfo("manager"), "grid");
      // No text line, check box or button is squeezed below what it asks for.
      for (const ui::Widget* widget : {&c.select_widget, &c.version_label, &c.name_label, &c.meta_label,
                                       &c.status_label, &c.buttons[0], &c.buttons[1], &c.buttons[2]}) {
        if (c.frame.winfo("ismapped") != "1") break;  // scrolled out of view: not drawn
        EXPECT_GE(std::stoi(widget->winfo("height")), std::stoi(widget->winfo("reqheight"))) << widget->path();
        EXPECT_GE(std::stoi(widget->winfo("width")), std::stoi(widget->winfo("reqwidth"))) << widget->path();
      }
      // Pictures of cards out of view are rendered when they are scrolled in
      // (checked below).
      if (window->thumbnail_sources.count(key) != 0 && window->_card_in_view(c, window->_view_span())) {
        ASSERT_EQ(window->photos.count(key), 1u);
        EXPECT_EQ(window->photos.at(key)->size(), (ui::Size{metrics.image_width, metrics.image_height}));
        EXPECT_EQ(c.image_size, (ui::Size{metrics.image_width, metrics.image_height}));
        // The 3 px border of a selected card takes 2 px more than the picture
        // area leaves spare, so only unselected cards show it whole.
        if (!window->selected_keys.count(key) && c.frame.winfo("ismapped") == "1") {
          EXPECT_GE(std::stoi(c.image.winfo("width")), metrics.image_width);
          EXPECT_EQ(std::stoi(c.image.winfo("height")), metrics.image_height);
        }
      }
    }

    // Scrolled through the whole grid, every card with a source shows it at
    // the layout's size once it is in view.
    std::set<std::string> seen;
    for (const char* fraction : {"0", "0.25", "0.5", "0.75", "1"}) {
      tk({window->canvas.path(), "yview", "moveto", fraction});
      pump_for(150ms);
      const Deskmora::ViewSpan span = window->_view_span();
      for (const std::string& key : keys) {
        if (window->thumbnail_sources.count(key) == 0 || !window->_card_in_view(card(key), span)) continue;
        seen.insert(key);
        ASSERT_EQ(window->photos.count(key), 1u) << key;
        EXPECT_EQ(window->photos.at(key)->size(), (ui::Size{metrics.image_width, metrics.image_height})) << key;
      }
    }
    EXPECT_EQ(seen.size(), window->thumbnail_sources.size());
    tk({window->canvas.path(), "yview", "moveto", "0"});
    pump_for(150ms);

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
