// The real main window with computers put in as a discovery round would and
// pictures handed over as the screen worker would; nothing is sent, and the
// window's timers run only when the test moves their clock.
#pragma once

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/app/classroom/thumbnail_cycle.h"
#include "console/imaging/test_pictures.h"
#include "support/console_fixture.h"

namespace deskmora::testing {

using namespace std::chrono_literals;

// The main window's relayout after its size changed, and the grid's look at
// the cards in view once Tk has placed them after a layout.
inline constexpr std::chrono::milliseconds kRelayoutDelay = 120ms;
inline constexpr std::chrono::milliseconds kViewCheckDelay = 40ms;

// JPEG bytes at full chroma and high quality, so a flat colour decodes
// within a step or two of itself.
inline std::string sharp_jpeg(const ui::Picture& picture) { return encode_jpeg(picture, 98, TJSAMP_444); }
inline ThumbnailSource jpeg_source(const ui::Picture& picture) {
  return std::make_shared<const std::string>(sharp_jpeg(picture));
}

class CardsTest : public ConsoleTest {
 protected:
  // The window after the layout that follows its being shown. Discovery
  // rounds wait inside the fake network and every screen request fails, so
  // the only computers and pictures are the test's.
  void open_shown_window(int cards_per_row = 5) {
    now = 100.0;  // when the records of make_device(spec) were received
    network.hold_discovery(true);
    open_window_with_key(cards_per_row);
    ASSERT_TRUE(pump_until([&] { return window->grid().canvas().winfo("width") != "1"; }));
    timers.advance(kRelayoutDelay + kViewCheckDelay);
  }

  // What the window does with one discovery round's answers.
  std::vector<DeviceKey> add_devices(const std::vector<DeviceSpec>& specs) {
    std::vector<DeviceRecord> round;
    std::vector<DeviceKey> keys;
    for (const DeviceSpec& spec : specs) {
      round.push_back(make_device(spec));
      keys.push_back(round.back().key());
      network.set_screen(keys.back(), {ScreenAnswer::Kind::failure, {}});
    }
    window->apply_devices(round);
    return keys;
  }
  DeviceKey add_device(const DeviceSpec& spec) { return add_devices({spec}).front(); }

  // A screen picture of `key` as the worker hands it over: rendered for the
  // picture area of a card in view, only checked for one out of view.
  void deliver_picture(const DeviceKey& key, std::string jpeg) {
    const CardLayoutMetrics metrics = window->grid().metrics();
    const bool in_view = window->grid().in_view_test()(key);
    window->handle_event(
        prepare_thumbnail(window->classroom().pictures(), key, std::move(jpeg), in_view ? ui::Size{metrics.image_width, metrics.image_height} : ui::Size{}));
  }

  // What a layout does for one card: its sizes, then its picture area.
  void resize_card(const DeviceKey& key, const CardLayoutMetrics& metrics) {
    const DeviceEntry* found = entry(key);
    card(key).resize(metrics, found == nullptr ? nullptr : &found->record);
    window->grid().render_picture(key, {metrics.image_width, metrics.image_height});
  }

  DeviceCard& card(const DeviceKey& key) { return *window->grid().cards().at(key); }

  std::string cget(const ui::Widget& widget, const char* option) { return widget.cget(option); }

  // The width a label draws its text in: its own less border and padding.
  int text_area(const ui::Widget& label) {
    return std::stoi(label.winfo("width")) -
           2 * (std::stoi(label.cget("-borderwidth")) + std::stoi(label.cget("-padx")) +
                std::stoi(label.cget("-highlightthickness")));
  }

  // grid info's value of `option` for a widget, "" when it is not gridded.
  std::string grid_option(const ui::Widget& widget, const char* option) {
    if (widget.winfo("manager") != "grid") return "";
    ui::TclObj info = interp->call({"grid", "info", widget.path()});
    return ui::to_utf8(interp->call({"dict", "get", info, option}).get());
  }

  // The keys whose cards are in the grid, in grid order (row, then column).
  std::vector<DeviceKey> gridded_keys() {
    std::vector<std::pair<std::pair<int, int>, DeviceKey>> placed;
    for (const auto& [key, c] : window->grid().cards()) {
      if (c->parts().frame.winfo("manager") != "grid") continue;
      placed.push_back(
          {{std::stoi(grid_option(c->parts().frame, "-row")), std::stoi(grid_option(c->parts().frame, "-column"))}, key});
    }
    std::sort(placed.begin(), placed.end());
    std::vector<DeviceKey> keys;
    for (const auto& item : placed) keys.push_back(item.second);
    return keys;
  }

  // The Tk images that exist now.
  int image_count() { return std::stoi(tk({"llength", interp->call({"image", "names"})})); }
  bool image_exists(const std::string& name) {
    return tk({"lsearch", "-exact", interp->call({"image", "names"}), name}) != "-1";
  }

  // "r g b" of a photo's pixel.
  ui::Rgb photo_pixel(const std::string& photo, int x, int y) {
    ui::TclObj value = interp->call({photo, "get", x, y});
    Tcl_Obj** items = nullptr;
    int count = 0;
    Tcl_ListObjGetElements(nullptr, value.get(), &count, &items);
    int r = 0, g = 0, b = 0;
    Tcl_GetIntFromObj(nullptr, items[0], &r);
    Tcl_GetIntFromObj(nullptr, items[1], &g);
    Tcl_GetIntFromObj(nullptr, items[2], &b);
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
  }
};

}  // namespace deskmora::testing
