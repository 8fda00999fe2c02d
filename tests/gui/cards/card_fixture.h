// The real main window with device records and their cards put in by hand,
// as device tracking would after a discovery round; nothing is sent.
#pragma once

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/app/main_window.h"
#include "lan_protocol/json_value.h"
#include "main_window/window_fixture.h"

namespace deskmora::testing {

struct DeviceSpec {
  std::string address;
  std::string computer_name;
  std::string student_name;
  std::string room_name;
  std::string app_version = "1.4.2";
  bool logged_in = true;
  int monitor_count = 1;
  bool remote_control_active = false;
};

inline DeviceRecord make_device(const DeviceSpec& spec) {
  lan_protocol::Object device{{"computer_name", spec.computer_name},
                              {"school_name", "Wat School"},
                              {"room_name", spec.room_name},
                              {"student_name", spec.student_name},
                              {"logged_in", spec.logged_in},
                              {"app_version", spec.app_version},
                              {"monitor_count", spec.monitor_count},
                              {"remote_control_active", spec.remote_control_active}};
  return DeviceRecord::from_payload(spec.address, device, 100.0);
}

inline ui::Picture solid_picture(int width, int height, ui::Rgb colour) {
  ui::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int i = 0; i < width * height; ++i) {
    picture.rgb.push_back(colour.r);
    picture.rgb.push_back(colour.g);
    picture.rgb.push_back(colour.b);
  }
  return picture;
}

// `picture` as a card's source: JPEG bytes at full chroma and high quality,
// so a flat colour decodes within a step or two of itself.
inline ThumbnailSource jpeg_source(const ui::Picture& picture) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(handle, picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB, &out, &size,
                       TJSAMP_444, 98, 0);
  std::string bytes;
  if (rc == 0) bytes.assign(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  tjDestroy(handle);
  if (rc != 0) throw std::runtime_error("tjCompress2 failed");
  return std::make_shared<const std::string>(std::move(bytes));
}

class CardsTest : public MainWindowTest {
 protected:
  void open_shown_window(int cards_per_row = 5) {
    TeacherConfig config;
    config.access_key_hash = "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f";
    config.cards_per_row = cards_per_row;
    store_config(config);
    open_window();
    ASSERT_TRUE(pump_until([&] { return tk({"winfo", "ismapped", "."}) == "1"; }));
    pump_for(std::chrono::milliseconds(300));  // the layout that follows the window being shown
  }

  // What device tracking does for a record of a discovery round.
  std::string add_device(const DeviceSpec& spec) {
    DeviceRecord record = make_device(spec);
    std::string key = record.key();
    window->devices.put(record);
    if (window->cards.find(key) == window->cards.end()) window->cards[key] = window->create_card(record);
    window->update_card(record);
    return key;
  }

  DeviceCard& card(const std::string& key) { return *window->cards.at(key); }

  std::string cget(const ui::Widget& widget, const char* option) { return widget.cget(option); }

  // grid info's value of `option` for a widget, "" when it is not gridded.
  std::string grid_option(const ui::Widget& widget, const char* option) {
    if (widget.winfo("manager") != "grid") return "";
    ui::TclObj info = interp->call({"grid", "info", widget.path()});
    return ui::to_utf8(interp->call({"dict", "get", info, option}).get());
  }

  // The keys whose cards are in the grid, in grid order (row, then column).
  std::vector<std::string> gridded_keys() {
    std::vector<std::pair<std::pair<int, int>, std::string>> placed;
    for (const auto& [key, card] : window->cards) {
      if (card->frame.winfo("manager") != "grid") continue;
      placed.push_back({{std::stoi(grid_option(card->frame, "-row")), std::stoi(grid_option(card->frame, "-column"))},
                        key});
    }
    std::sort(placed.begin(), placed.end());
    std::vector<std::string> keys;
    for (const auto& entry : placed) keys.push_back(entry.second);
    return keys;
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
