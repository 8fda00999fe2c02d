// The grid: the search filter, the order of the cards, the columns, the
// empty-state texts, clearing, and the cards-per-row setting.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "support/dialog_driver.h"

namespace deskmora::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* NOT_FOUND = "ไม่พบเครื่องที่ตรงกับคำค้นหา";
constexpr const char* NO_DEVICES = "ยังไม่พบเครื่องนักเรียน\nตรวจสอบว่าอยู่ LAN เดียวกันและใช้รหัสเดียวกัน";

struct FilterRow {
  const char* query;
  std::vector<std::string> expected;  // keys in grid order
};

TEST_F(CardsTest, SearchRunsAcrossNeighbouringFieldsInAnyCase) {
  open_shown_window();
  const std::string a = add_device({"127.0.0.11", "LAB-01", "Somchai Jaidee", "Room 4"});
  const std::string b = add_device({"127.0.0.12", "LAB-02", "Suda", "Room 5"});
  const std::string c = add_device({"127.0.0.13", "Library-PC", "", ""});
  window->layout_cards();
  const FilterRow rows[] = {
      {"", {a, b, c}},
      {"   ", {a, b, c}},                 // spaces only: everything
      {"lAb-01 SOM", {a}},                // computer name into student name
      {"  jaidee ROOM ", {a}},            // student into room, trimmed
      {"room 5 127.0.0.12", {b}},         // room into address
      {"LAB", {a, b}},
      {"library-pc   127", {c}},          // empty student and room leave three spaces
      {"somchai jaidee room 4 127.0.0.11", {a}},
      {"lab-01 suda", {}},
  };
  for (const FilterRow& row : rows) {
    SCOPED_TRACE(std::string("query '") + row.query + "'");
    window->search_var.set(row.query);  // each change lays out at once
    EXPECT_EQ(gridded_keys(), row.expected);
    EXPECT_EQ(window->empty_label.winfo("manager"), row.expected.empty() ? "grid" : "");
  }
  // Hidden cards keep their widgets.
  EXPECT_EQ(window->cards.size(), 3u);
  EXPECT_TRUE(card(c).frame.exists());
}

TEST_F(CardsTest, CardsAreSortedByLowerCasedNameKeepingTableOrderForTies) {
  open_shown_window(2);
  const std::string first_b = add_device({"127.0.0.51", "pc-B", "", ""});
  const std::string upper_a = add_device({"127.0.0.52", "PC-a", "", ""});
  const std::string lower_a = add_device({"127.0.0.53", "pc-a", "", ""});
  const std::string zeta = add_device({"127.0.0.54", "Zeta", "", ""});
  const std::string alpha = add_device({"127.0.0.55", "alpha", "", ""});
  window->layout_cards();
  EXPECT_EQ(gridded_keys(), (std::vector<std::string>{alpha, upper_a, lower_a, first_b, zeta}));
  // Two per row: row i // 2, column i % 2.
  EXPECT_EQ(grid_option(card(lower_a).frame, "-row"), "1");
  EXPECT_EQ(grid_option(card(lower_a).frame, "-column"), "0");
  EXPECT_EQ(grid_option(card(zeta).frame, "-row"), "2");
  EXPECT_EQ(grid_option(card(zeta).frame, "-column"), "0");
  EXPECT_EQ(grid_option(card(zeta).frame, "-sticky"), "nesw");
  EXPECT_EQ(grid_option(card(zeta).frame, "-padx"), "7");
  EXPECT_EQ(grid_option(card(zeta).frame, "-pady"), "7");

  // Many ties, enough for a sort that is not stable to shuffle them.
  std::vector<std::string> ties;
  for (int i = 0; i < 40; ++i) {
    ties.push_back(add_device({"127.0.1." + std::to_string(i + 1), i % 3 == 0 ? "LAB" : i % 3 == 1 ? "lab" : "Lab",
                               "", ""}));
  }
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
    if (row.with_devices && window->devices.empty()) add_device({"127.0.0.61", "LAB-01", "Somchai", "Room 4"});
    window->search_var.set(row.query);
    if (row.text == nullptr) {
      EXPECT_EQ(window->empty_label.winfo("manager"), "");
      continue;
    }
    EXPECT_EQ(cget(window->empty_label, "-text"), row.text);
    EXPECT_EQ(grid_option(window->empty_label, "-row"), "0");
    EXPECT_EQ(grid_option(window->empty_label, "-column"), "0");
    EXPECT_EQ(grid_option(window->empty_label, "-columnspan"), "3");
    EXPECT_EQ(grid_option(window->empty_label, "-sticky"), "nesw");
  }
}

TEST_F(CardsTest, ClearingDestroysEveryCardAndItsPictures) {
  open_shown_window();
  const std::string a = add_device({"127.0.0.71", "LAB-01", "Somchai", "Room 4"});
  window->thumbnail_sources[a] = jpeg_source(solid_picture(64, 36, {1, 2, 3}));
  window->pending_thumbnails.insert(a);
  window->selected_keys.insert(a);
  window->layout_cards();
  const ui::Widget frame = card(a).frame;
  const std::string photo = window->photos.at(a)->name();
  window->_clear_cards();
  EXPECT_FALSE(frame.exists());
  EXPECT_TRUE(window->cards.empty());
  EXPECT_TRUE(window->photos.empty());
  EXPECT_TRUE(window->thumbnail_sources.empty());
  EXPECT_TRUE(window->pending_thumbnails.empty());
  EXPECT_EQ(tk({"lsearch", "-exact", interp->call({"image", "names"}), photo}), "-1");
  // The table and the selection are someone else's to change.
  EXPECT_EQ(window->devices.size(), 1u);
  EXPECT_EQ(window->selected_keys.count(a), 1u);
  EXPECT_EQ(window->empty_label.winfo("manager"), "grid");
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
      return tk({"grid", "columnconfigure", window->card_container.path(), n, option});
    };
    return {read("-weight"), read("-minsize"), read("-uniform")};
  }

  // What choosing an entry of the read-only list does.
  void choose(const char* value) {
    window->cards_per_row_var.set(std::atoi(value));
    tk({"event", "generate", ".tools.per_row", "<<ComboboxSelected>>"});
  }

  std::filesystem::file_time_type config_mtime() {
    return std::filesystem::last_write_time(data.data_dir() / "config.json");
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
  EXPECT_EQ(window->last_card_columns, 3);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(column(n), (ColumnSetting{"1", "0", "device-card"})) << n;
  for (int n = 3; n < 8; ++n) EXPECT_EQ(column(n), (ColumnSetting{"0", "0", ""})) << n;
  // The ten cards now fill rows of three.
  int widest_column = 0;
  for (const auto& [key, c] : window->cards) {
    widest_column = std::max(widest_column, std::stoi(grid_option(c->frame, "-column")));
  }
  EXPECT_EQ(widest_column, 2);
  // And the three used columns share the view's width evenly (Tk hands the
  // pixels that do not divide out to single columns).
  pump_for(100ms);
  const int view_width = std::stoi(window->canvas.winfo("width"));
  for (const auto& [key, c] : window->cards) {
    const int width = std::stoi(c->frame.winfo("width"));
    EXPECT_LE(std::abs(width - (view_width / 3 - 2 * 7)), 1) << width << " of " << view_width;
  }
}

TEST_F(CardsPerRowTest, SavedOnlyWhenTheValueChanges) {
  open_shown_window(5);
  add_device({"127.0.0.91", "LAB-01", "Somchai", "Room 4"});
  const std::string before = read_config_file();
  const auto before_mtime = config_mtime();
  std::this_thread::sleep_for(20ms);  // room for a write to show in the file's time

  layouts.clear();
  choose("5");
  EXPECT_EQ(read_config_file(), before);
  EXPECT_EQ(config_mtime(), before_mtime);
  EXPECT_EQ(layouts.size(), 1u);  // laid out all the same

  choose("7");
  EXPECT_EQ(window->config_data.cards_per_row, 7);
  EXPECT_EQ(load_config().cards_per_row, 7);
  EXPECT_NE(read_config_file(), before);
  EXPECT_EQ(window->last_card_columns, 7);
  EXPECT_EQ(layouts.size(), 2u);

  const std::string after = read_config_file();
  const auto after_mtime = config_mtime();
  std::this_thread::sleep_for(20ms);
  choose("7");
  EXPECT_EQ(read_config_file(), after);
  EXPECT_EQ(config_mtime(), after_mtime);
  EXPECT_EQ(layouts.size(), 3u);
}

TEST_F(CardsPerRowTest, AFailedSaveShowsTheErrorAndTheNewValueHolds) {
  open_shown_window(5);
  // A directory where the file should be: writing it fails as a disk would.
  std::filesystem::remove(data.data_dir() / "config.json");
  std::filesystem::create_directory(data.data_dir() / "config.json");
  DialogDriver driver(*interp, {dismiss()});
  layouts.clear();
  choose("4");
  ASSERT_TRUE(pump_until([&] { return driver.done(); }));
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].title, "บันทึก Layout ไม่สำเร็จ");
  EXPECT_EQ(driver.seen()[0].description.rfind("error box: ", 0), 0u) << driver.seen()[0].description;
  EXPECT_NE(driver.seen()[0].description.find("config.json"), std::string::npos) << driver.seen()[0].description;
  EXPECT_EQ(window->config_data.cards_per_row, 4);
  EXPECT_EQ(window->cards_per_row_var.get(), 4);
  EXPECT_EQ(window->last_card_columns, 4);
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
    EXPECT_EQ(window->config_data.cards_per_row, c.expected);
    EXPECT_EQ(window->last_card_columns, c.expected);
  }
}

}  // namespace
}  // namespace deskmora::testing
