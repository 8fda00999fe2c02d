// The grid: the search filter, the order of the cards, the columns, the
// empty-state texts, clearing, and the cards-per-row setting.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "support/dialog_driver.h"

namespace deskmora::testing {
namespace {

constexpr const char* NOT_FOUND = "ไม่พบเครื่องที่ตรงกับคำค้นหา";
constexpr const char* NO_DEVICES = "ยังไม่พบเครื่องนักเรียน\nตรวจสอบว่าอยู่ LAN เดียวกันและใช้รหัสเดียวกัน";

struct FilterRow {
  const char* query;
  std::vector<DeviceKey> expected;  // keys in grid order
};

TEST_F(CardsTest, SearchRunsAcrossNeighbouringFieldsInAnyCase) {
  open_shown_window();
  const DeviceKey a = add_device({"127.0.0.11", "LAB-01", "Somchai Jaidee", "Room 4"});
  const DeviceKey b = add_device({"127.0.0.12", "LAB-02", "Suda", "Room 5"});
  const DeviceKey c = add_device({"127.0.0.13", "Library-PC", "", ""});
  const DeviceKey d = add_device({"127.0.0.14", "LAB-03", "Straße", ""});
  window->layout_cards();
  const FilterRow rows[] = {
      {"", {a, b, d, c}},
      {"   ", {a, b, d, c}},              // spaces only: everything
      {"lAb-01 SOM", {a}},                // computer name into student name
      {"  jaidee ROOM ", {a}},            // student into room, trimmed
      {"room 5 127.0.0.12", {b}},         // room into address
      {"LAB", {a, b, d}},
      {"STRASSE", {d}},                   // case-folded, as select-all matches
      {"ss", {d}},
      {"library-pc   127", {c}},          // empty student and room leave three spaces
      {"somchai jaidee room 4 127.0.0.11", {a}},
      {"lab-01 suda", {}},
  };
  for (const FilterRow& row : rows) {
    SCOPED_TRACE(std::string("query '") + row.query + "'");
    window->search_var.set(row.query);  // each change lays out at once
    EXPECT_EQ(gridded_keys(), row.expected);
    EXPECT_EQ(window->grid().empty_label().winfo("manager"), row.expected.empty() ? "grid" : "");
  }
  // Hidden cards keep their widgets.
  EXPECT_EQ(card_count(), 4u);
  EXPECT_TRUE(card(c).parts().frame.exists());
  // Select-all reaches exactly the cards the filter shows.
  window->search_var.set("ss");
  window->select_all_visible();
  EXPECT_EQ(gridded_keys(), (std::vector<DeviceKey>{d}));
  EXPECT_EQ(window->classroom().selected_keys(), (std::set<DeviceKey>{d}));
}

TEST_F(CardsTest, CardsAreSortedByLowerCasedNameKeepingTableOrderForTies) {
  open_shown_window(2);
  const DeviceKey first_b = add_device({"127.0.0.51", "pc-B", "", ""});
  const DeviceKey upper_a = add_device({"127.0.0.52", "PC-a", "", ""});
  const DeviceKey lower_a = add_device({"127.0.0.53", "pc-a", "", ""});
  const DeviceKey zeta = add_device({"127.0.0.54", "Zeta", "", ""});
  const DeviceKey alpha = add_device({"127.0.0.55", "alpha", "", ""});
  window->layout_cards();
  EXPECT_EQ(gridded_keys(), (std::vector<DeviceKey>{alpha, upper_a, lower_a, first_b, zeta}));
  // Two per row: row i // 2, column i % 2.
  EXPECT_EQ(grid_option(card(lower_a).parts().frame, "-row"), "1");
  EXPECT_EQ(grid_option(card(lower_a).parts().frame, "-column"), "0");
  EXPECT_EQ(grid_option(card(zeta).parts().frame, "-row"), "2");
  EXPECT_EQ(grid_option(card(zeta).parts().frame, "-column"), "0");
  EXPECT_EQ(grid_option(card(zeta).parts().frame, "-sticky"), "nesw");
  EXPECT_EQ(grid_option(card(zeta).parts().frame, "-padx"), "7");
  EXPECT_EQ(grid_option(card(zeta).parts().frame, "-pady"), "7");

  // Many ties, enough for a sort that is not stable to shuffle them.
  std::vector<DeviceSpec> tied;
  for (int i = 0; i < 40; ++i) {
    tied.push_back({"127.0.1." + std::to_string(i + 1), i % 3 == 0 ? "LAB" : i % 3 == 1 ? "lab" : "Lab", "", ""});
  }
  const std::vector<DeviceKey> ties = add_devices(tied);
  window->search_var.set("lab");
  EXPECT_EQ(gridded_keys(), ties);
}

struct EmptyRow {
  const char* description;
  bool with_devices;
  const char* query;
  const char* text;  // nullptr: the label is hidden
};

TEST_F(CardsTest, EmptyStateTexts) {
  const EmptyRow rows[] = {
      {"no devices, no search", false, "", NO_DEVICES},
      {"no devices, a search", false, "LAB", NO_DEVICES},
      {"devices, nothing matches", true, "nobody", NOT_FOUND},
      {"devices, spaces only", true, "  ", nullptr},
      {"devices, a match", true, "lab-01", nullptr},
  };
  open_shown_window(3);
  for (const EmptyRow& row : rows) {
    SCOPED_TRACE(row.description);
    if (row.with_devices && window->classroom().devices().empty()) {
      add_device({"127.0.0.61", "LAB-01", "Somchai", "Room 4"});
    }
    window->search_var.set(row.query);
    const ui::Widget& label = window->grid().empty_label();
    if (row.text == nullptr) {
      EXPECT_EQ(label.winfo("manager"), "");
      continue;
    }
    EXPECT_EQ(cget(label, "-text"), row.text);
    EXPECT_EQ(grid_option(label, "-row"), "0");
    EXPECT_EQ(grid_option(label, "-column"), "0");
    EXPECT_EQ(grid_option(label, "-columnspan"), "3");
    EXPECT_EQ(grid_option(label, "-sticky"), "nesw");
  }
}

struct ClearRow {
  const char* description;
  bool forget_devices;  // the model forgets the computers first, as a new access key has it
};

TEST_F(CardsTest, ClearingDestroysEveryCardAndItsPictures) {
  const ClearRow rows[] = {{"the grid alone", false}, {"the computers, then the grid", true}};
  open_shown_window();
  for (const ClearRow& row : rows) {
    SCOPED_TRACE(row.description);
    const DeviceKey a = add_device({"127.0.0.71", "LAB-01", "Somchai", "Room 4"});
    window->classroom().set_selected(a, true);
    deliver_picture(a, sharp_jpeg(solid(64, 36, {1, 2, 3})));
    window->classroom().find(a)->screen.request_sent(now);  // a screen request under way
    ASSERT_NE(card(a).picture().photo, nullptr);
    const ui::Widget frame = card(a).parts().frame;
    const std::string photo = card(a).picture().photo->name();
    ASSERT_TRUE(frame.exists());
    ASSERT_TRUE(image_exists(photo));

    if (row.forget_devices) window->classroom().clear_devices();
    window->grid().clear();
    EXPECT_FALSE(frame.exists());
    EXPECT_EQ(card_count(), 0u);
    EXPECT_FALSE(image_exists(photo));
    EXPECT_EQ(window->grid().empty_label().winfo("manager"), "grid");
    // The selection is the model's, and outlives the computers.
    EXPECT_TRUE(window->classroom().is_selected(a));
    if (row.forget_devices) {
      // The picture and the request under way went with the computer.
      EXPECT_TRUE(window->classroom().devices().empty());
    } else {
      // The table is the model's to change.
      ASSERT_NE(entry(a), nullptr);
      EXPECT_NE(entry(a)->screen.source(), nullptr);
      EXPECT_TRUE(entry(a)->screen.pending());
      window->classroom().clear_devices();
    }
  }
}

// `grid columnconfigure` read back for one column of the card container.
struct ColumnSetting {
  std::string weight, minsize, uniform;
  bool operator==(const ColumnSetting&) const = default;
};

class CardsPerRowTest : public CardsTest {
 protected:
  ColumnSetting column(int n) {
    auto read = [&](const char* option) {
      return tk({"grid", "columnconfigure", window->grid().content().path(), n, option});
    };
    return {read("-weight"), read("-minsize"), read("-uniform")};
  }

  // What choosing an entry of the read-only list does.
  void choose(const char* value) {
    window->cards_per_row_var.set(std::atoi(value));
    tk({"event", "generate", ".tools.per_row", "<<ComboboxSelected>>"});
  }

  std::filesystem::path config_path() const { return data.data_dir() / "config.json"; }

  // Dates config.json an hour back, so that a rewrite shows in its time
  // however coarse the file system's clock is.
  std::filesystem::file_time_type backdate_config() {
    const auto back = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(config_path(), back);
    return std::filesystem::last_write_time(config_path());
  }
};

TEST_F(CardsPerRowTest, FewerColumnsLetTheOthersGo) {
  open_shown_window(8);
  for (int i = 0; i < 10; ++i) {
    add_device({"127.0.0." + std::to_string(80 + i), "LAB-" + std::to_string(10 + i), "", ""});
  }
  window->layout_cards();
  for (int n = 0; n < 8; ++n) EXPECT_EQ(column(n), (ColumnSetting{"1", "0", "device-card"})) << n;
  choose("3");
  EXPECT_EQ(window->grid().columns(), 3);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(column(n), (ColumnSetting{"1", "0", "device-card"})) << n;
  for (int n = 3; n < 8; ++n) EXPECT_EQ(column(n), (ColumnSetting{"0", "0", ""})) << n;
  // The ten cards now fill rows of three.
  int widest_column = 0;
  for (const auto& [key, c] : window->grid().cards()) {
    widest_column = std::max(widest_column, std::stoi(grid_option(c->parts().frame, "-column")));
  }
  EXPECT_EQ(widest_column, 2);
  // And, once Tk has placed them, the three used columns share the view's
  // width evenly (Tk hands the pixels that do not divide out to single
  // columns).
  ManualTimers::serve_tk();
  const int view_width = std::stoi(window->grid().canvas().winfo("width"));
  for (const auto& [key, c] : window->grid().cards()) {
    const int width = std::stoi(c->parts().frame.winfo("width"));
    EXPECT_LE(std::abs(width - (view_width / 3 - 2 * 7)), 1) << width << " of " << view_width;
  }
}

TEST_F(CardsPerRowTest, EveryCardKnowsWhereTkPutIt) {
  // What the grid keeps of each card's place against what Tk says, through
  // layouts that move every card: more rows, fewer columns, a search.
  open_shown_window(5);
  std::vector<DeviceKey> keys;
  for (int i = 0; i < 14; ++i) {
    keys.push_back(add_device({"127.0.0." + std::to_string(60 + i), "LAB-" + std::to_string(10 + i), "", ""}));
  }
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    ManualTimers::serve_tk();
    int placed = 0;
    for (const auto& [key, c] : window->grid().cards()) {
      if (!c->grid_cell()) continue;
      ++placed;
      EXPECT_EQ(c->placement().y, std::stoi(c->parts().frame.winfo("y"))) << key;
      EXPECT_EQ(c->placement().height, std::stoi(c->parts().frame.winfo("height"))) << key;
    }
    EXPECT_GT(placed, 0);
  };
  window->layout_cards();
  check("five a row");
  choose("3");
  check("three a row");
  window->search_var.set("LAB-2");  // each change lays out at once: four cards left
  check("a search that leaves a few");
  window->search_var.set("");
  check("all back");
  // The last row lies below the first by whole rows.
  const DeviceCard& first = *window->grid().cards().at(keys[1]);
  const DeviceCard& last = *window->grid().cards().at(keys.back());
  EXPECT_GT(last.placement().y, first.placement().y + first.placement().height);
}

TEST_F(CardsPerRowTest, SavedOnlyWhenTheValueChanges) {
  open_shown_window(5);
  add_device({"127.0.0.91", "LAB-01", "Somchai", "Room 4"});
  const std::string before = read_config_file();
  const auto before_mtime = backdate_config();

  layouts.clear();
  choose("5");
  EXPECT_EQ(read_config_file(), before);
  EXPECT_EQ(std::filesystem::last_write_time(config_path()), before_mtime);
  EXPECT_EQ(layouts.size(), 1u);  // laid out all the same

  choose("7");
  EXPECT_EQ(window->context().config().cards_per_row, 7);
  EXPECT_EQ(load_config(data.data_dir()).cards_per_row, 7);
  EXPECT_NE(read_config_file(), before);
  EXPECT_NE(std::filesystem::last_write_time(config_path()), before_mtime);
  EXPECT_EQ(window->grid().columns(), 7);
  EXPECT_EQ(layouts.size(), 2u);

  const std::string after = read_config_file();
  const auto after_mtime = backdate_config();
  choose("7");
  EXPECT_EQ(read_config_file(), after);
  EXPECT_EQ(std::filesystem::last_write_time(config_path()), after_mtime);
  EXPECT_EQ(layouts.size(), 3u);
}

TEST_F(CardsPerRowTest, AFailedSaveShowsTheErrorAndTheNewValueHolds) {
  open_shown_window(5);
  // Something in the way of the file the new settings are written to first:
  // the save fails as a full disk would, and the old file stays.
  std::filesystem::create_directories(data.data_dir() / "config.tmp" / "in the way");
  const std::string before = read_config_file();
  DialogDriver driver(*interp, {dismiss()});
  layouts.clear();
  choose("4");  // the error box is answered inside its own loop
  ASSERT_TRUE(driver.done());
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].title, "บันทึก Layout ไม่สำเร็จ");
  EXPECT_EQ(driver.seen()[0].description.rfind("error box: ", 0), 0u) << driver.seen()[0].description;
  // Why, in Thai, and what to do; the system's own text is in the log.
  EXPECT_EQ(driver.seen()[0].description,
            "error box: บันทึกจำนวนการ์ดต่อแถวไม่ได้ เพราะมีโฟลเดอร์หรือไฟล์ชื่อเดียวกันขวางอยู่ "
            "ให้ย้ายหรือเปลี่ยนชื่อออกไป");
  EXPECT_EQ(read_config_file(), before) << "the old file stays as it was";
  EXPECT_EQ(window->context().config().cards_per_row, 4);
  EXPECT_EQ(window->cards_per_row_var.get(), 4);
  EXPECT_EQ(window->grid().columns(), 4);
  EXPECT_EQ(layouts.size(), 1u);
}

TEST_F(CardsPerRowTest, TheValueIsReadAsAWholeNumberAndClamped) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {{"many", 5},  {"", 5},     {"3.0", 5}, {"0x6", 5}, {" 6 ", 6},
                        {"12", 8},    {"1", 2},    {"-4", 2},  {"99999999999999999999", 8}};
  open_shown_window(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    tk({"set", window->cards_per_row_var.name(), c.text});
    window->change_cards_per_row();
    EXPECT_EQ(window->cards_per_row_var.get(), c.expected);
    EXPECT_EQ(window->context().config().cards_per_row, c.expected);
    EXPECT_EQ(window->grid().columns(), c.expected);
  }
}

}  // namespace
}  // namespace deskmora::testing
