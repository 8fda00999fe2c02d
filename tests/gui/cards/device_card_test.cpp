// One card: its texts from the record, its three modes by card width, and
// its picture area (fit, centring, the waiting area, the unchanged-size skip).
#include <array>
#include <span>
#include <string>
#include <vector>

#include "card_fixture.h"

namespace deskmora::testing {
namespace {

// Tk reports a pad of {a a} as "a".
std::string pad_pair(const std::string& value) {
  return value.find(' ') == std::string::npos ? value + " " + value : value;
}

struct ModeRow {
  int card_width;
  const char* select_text;
  const char* version_prefix;  // before the version
  std::vector<const char*> buttons;
  int gap;
  int meta_lines;
  int status_lines;
};

TEST_F(CardsTest, CardModesFollowTheCardWidth) {
  const ModeRow rows[] = {
      {154, "เลือก", "v", {"ดู", "รีฯ", "ปิด"}, 1, 2, 2},
      {155, "เลือก", "v", {"ดูสด", "รีสตาร์ต", "ปิดเครื่อง"}, 1, 2, 2},
      {189, "เลือก", "v", {"ดูสด", "รีสตาร์ต", "ปิดเครื่อง"}, 1, 2, 2},
      {190, "เลือกเครื่องนี้", "Agent v", {"ดูสด", "รีสตาร์ต", "ปิดเครื่อง"}, 3, 2, 2},
      {259, "เลือกเครื่องนี้", "Agent v", {"ดูสด", "รีสตาร์ต", "ปิดเครื่อง"}, 3, 2, 2},
      {260, "เลือกเครื่องนี้", "Agent v", {"ดูสด", "รีสตาร์ต", "ปิดเครื่อง"}, 3, 1, 2},
      {289, "เลือกเครื่องนี้", "Agent v", {"ดูสด", "รีสตาร์ต", "ปิดเครื่อง"}, 3, 1, 2},
      {290, "เลือกเครื่องนี้", "Agent v", {"ดูสด", "รีสตาร์ต", "ปิดเครื่อง"}, 3, 1, 1},
  };
  open_shown_window();
  const DeviceKey with_version = add_device({"127.0.0.21", "LAB-01", "Somchai", "Room 4", "2.3.1"});
  const DeviceKey without_version = add_device({"127.0.0.22", "LAB-02", "Suda", "Room 4", ""});
  for (const ModeRow& row : rows) {
    // Two per row with gap 7: a view of 2 x width + 28 px gives exactly this width.
    const CardLayoutMetrics metrics = card_layout_metrics(2 * row.card_width + 28, 2);
    ASSERT_EQ(metrics.card_width, row.card_width);
    for (const DeviceKey& key : {with_version, without_version}) {
      SCOPED_TRACE(std::to_string(row.card_width) + " " + key.text());
      resize_card(key, metrics);
      DeviceCard& c = card(key);
      EXPECT_EQ(cget(c.parts().select_widget, "-text"), row.select_text);
      EXPECT_EQ(cget(c.parts().version_label, "-text"),
                std::string(row.version_prefix) + (key == with_version ? "2.3.1" : "-"));
      for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(cget(c.parts().buttons[i], "-text"), row.buttons[i]);
      const std::string g = std::to_string(row.gap);
      EXPECT_EQ(pad_pair(grid_option(c.parts().buttons[0], "-padx")), "0 " + g);
      EXPECT_EQ(pad_pair(grid_option(c.parts().buttons[1], "-padx")), g + " " + g);
      EXPECT_EQ(pad_pair(grid_option(c.parts().buttons[2], "-padx")), g + " 0");
      EXPECT_EQ(cget(c.parts().name_label, "-height"), "1");
      EXPECT_EQ(cget(c.parts().meta_label, "-height"), std::to_string(row.meta_lines));
      EXPECT_EQ(cget(c.parts().status_label, "-height"), std::to_string(row.status_lines));
      // The lines are cut to fit, never wrapped by Tk.
      for (const ui::Widget* line : {&c.parts().name_label, &c.parts().meta_label, &c.parts().status_label}) {
        EXPECT_EQ(cget(*line, "-wraplength"), "0");
      }
      EXPECT_EQ(cget(c.parts().frame, "-padx"), std::to_string(metrics.padding));
      EXPECT_EQ(cget(c.parts().frame, "-pady"), std::to_string(metrics.padding));
      EXPECT_EQ(cget(c.parts().select_widget, "-font"), "{TH SarabunPSK} " + std::to_string(metrics.select_font) + " bold");
      EXPECT_EQ(cget(c.parts().name_label, "-font"), "{TH SarabunPSK} " + std::to_string(metrics.name_font) + " bold");
      EXPECT_EQ(cget(c.parts().meta_label, "-font"), "{TH SarabunPSK} " + std::to_string(metrics.meta_font) + " bold");
      EXPECT_EQ(cget(c.parts().status_label, "-font"), "{TH SarabunPSK} " + std::to_string(metrics.status_font) + " bold");
      EXPECT_EQ(cget(c.parts().version_label, "-font"), ui::font(FONT_LATIN, std::max(metrics.meta_font - 2, 8)).str());
      const int button_pady = metrics.button_font >= 13 ? 4 : 3;
      for (const ui::Widget& button : c.parts().buttons) {
        EXPECT_EQ(cget(button, "-font"), "{TH SarabunPSK} " + std::to_string(metrics.button_font) + " bold");
        EXPECT_EQ(cget(button, "-pady"), std::to_string(button_pady));
        EXPECT_EQ(cget(button, "-padx"), "0");
      }
    }
  }
}

// A text without its spaces and line breaks: where a line ends, and whether
// a space stood there, is the fitting's business.
std::string without_spaces(std::string text) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
  return text;
}

struct TextRow {
  const char* description;
  DeviceSpec spec;
  bool selected;
  const char* name;
  const char* meta;
  const char* status;
};

TEST_F(CardsTest, CardTextsAndBorderComeFromTheRecord) {
  const TextRow rows[] = {
      {"logged in, one screen", {"127.0.0.31", "LAB-01", "Somchai", "Room 4"}, false, "Somchai",
       "LAB-01 • 127.0.0.31 • Room 4", "● ออนไลน์ • กำลังใช้งาน"},
      {"nobody logged in, no room", {"127.0.0.32", "LAB-02", "", "", "1.0", false}, false,
       "ยังไม่มีนักเรียนล็อกอิน", "LAB-02 • 127.0.0.32", "● ออนไลน์ • รอล็อกอิน"},
      {"two screens, being helped, selected", {"127.0.0.33", "LAB-03", "Suda", "Room 5", "1.0", true, 2, true}, true,
       "Suda", "LAB-03 • 127.0.0.33 • Room 5", "● ออนไลน์ • กำลังใช้งาน • 2 จอ • กำลังช่วยเหลือ"},
  };
  open_shown_window();
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.description);
    const DeviceKey key = make_device(row.spec).key();
    if (row.selected) window->classroom().set_selected(key, true);
    add_device(row.spec);
    DeviceCard& c = card(key);
    EXPECT_EQ(c.parts().name.get(), row.name);
    EXPECT_EQ(c.parts().meta.get(), row.meta);
    EXPECT_EQ(c.parts().status.get(), row.status);
    EXPECT_EQ(c.is_selected(), row.selected);
    EXPECT_EQ(cget(c.parts().frame, "-highlightthickness"), row.selected ? "3" : "1");
    EXPECT_EQ(cget(c.parts().frame, "-highlightbackground"), row.selected ? "#38bdf8" : "#23415f");
    // The labels show the values, which fit whole (on two lines where the
    // box has two).
    EXPECT_EQ(ui::to_utf8(interp->call({"set", c.parts().status.name()}).get()), row.status);
    EXPECT_EQ(without_spaces(cget(c.parts().name_label, "-text")), without_spaces(row.name));
    EXPECT_EQ(without_spaces(cget(c.parts().meta_label, "-text")), without_spaces(row.meta));
    EXPECT_EQ(without_spaces(cget(c.parts().status_label, "-text")), without_spaces(row.status));
    EXPECT_EQ(cget(c.parts().status_label, "-fg"), "#6ee7b7");
  }
  // Selection changes the border on the next update; the status colour stays.
  const DeviceKey key = make_device(rows[0].spec).key();
  ASSERT_EQ(cget(card(key).parts().frame, "-highlightthickness"), "1");
  window->classroom().set_selected(key, true);
  window->grid().update_card(key);
  EXPECT_EQ(cget(card(key).parts().frame, "-highlightthickness"), "3");
  EXPECT_EQ(cget(card(key).parts().status_label, "-fg"), "#6ee7b7");
}

// Writes to a Tcl variable, counted by a write trace of its own beside the
// label's.
class WriteCount {
 public:
  WriteCount(ui::Interp& interp, const ui::Variable& variable)
      : command_(interp, [this](std::span<Tcl_Obj* const>) {
          ++count;
          return ui::Flow::proceed;
        }) {
    interp.call({"trace", "add", "variable", variable.name_obj(), "write", command_.name_obj()});
  }
  int count = 0;

 private:
  ui::Command command_;
};

TEST_F(CardsTest, AnUpdateWritesOnlyTheLinesWhoseTextChanged) {
  // One card through a run of rounds; each row is what the next round
  // brings and which lines it must write (name, meta, status).
  struct Step {
    const char* description;
    DeviceSpec spec;
    bool unresponsive;
    std::array<int, 3> writes;
    const char* status;
  };
  const DeviceSpec somchai{"127.0.0.41", "LAB-01", "Somchai", "Room 4"};
  const Step steps[] = {
      {"the same record again", somchai, false, {0, 0, 0}, "● ออนไลน์ • กำลังใช้งาน"},
      {"and again", somchai, false, {0, 0, 0}, "● ออนไลน์ • กำลังใช้งาน"},
      {"another student", {"127.0.0.41", "LAB-01", "Suda", "Room 4"}, false, {1, 0, 0}, "● ออนไลน์ • กำลังใช้งาน"},
      {"another room", {"127.0.0.41", "LAB-01", "Suda", "Room 5"}, false, {0, 1, 0}, "● ออนไลน์ • กำลังใช้งาน"},
      {"nobody logged in", {"127.0.0.41", "LAB-01", "", "Room 5", "1.0", false}, false, {1, 0, 1},
       "● ออนไลน์ • รอล็อกอิน"},
      {"screens stop answering", {"127.0.0.41", "LAB-01", "", "Room 5", "1.0", false}, true, {0, 0, 1},
       CARD_STATUS_UNRESPONSIVE},
      {"still not answering", {"127.0.0.41", "LAB-01", "", "Room 5", "1.0", false}, true, {0, 0, 0},
       CARD_STATUS_UNRESPONSIVE},
      {"answering again", {"127.0.0.41", "LAB-01", "", "Room 5", "1.0", false}, false, {0, 0, 1},
       "● ออนไลน์ • รอล็อกอิน"},
  };
  open_shown_window();
  const DeviceKey key = add_device(somchai);
  DeviceCard& c = card(key);
  WriteCount name_writes(*interp, c.parts().name), meta_writes(*interp, c.parts().meta), status_writes(*interp, c.parts().status);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.description);
    name_writes.count = meta_writes.count = status_writes.count = 0;
    c.show({make_device(step.spec), false, step.unresponsive});
    EXPECT_EQ((std::array<int, 3>{name_writes.count, meta_writes.count, status_writes.count}), step.writes);
    EXPECT_EQ(c.parts().status.get(), step.status);
    EXPECT_EQ(without_spaces(cget(c.parts().status_label, "-text")), without_spaces(step.status));
  }
  // A mark set between rounds is taken back by the next round that answers.
  c.show_unresponsive();
  status_writes.count = 0;
  c.show({make_device({"127.0.0.41", "LAB-01", "", "Room 5", "1.0", false}), false, false});
  EXPECT_EQ(status_writes.count, 1);
  EXPECT_EQ(c.parts().status.get(), "● ออนไลน์ • รอล็อกอิน");
}

struct PictureRow {
  const char* description;
  int source_width, source_height;
  int shown_width, shown_height;  // worked out by hand from the fit rule
};

TEST_F(CardsTest, PictureIsFittedAndCentredOnTheBandColour) {
  // A 234 px card: picture area 212 x 119.
  const CardLayoutMetrics metrics = card_layout_metrics(1231, 5);
  ASSERT_EQ(metrics.image_width, 212);
  ASSERT_EQ(metrics.image_height, 119);
  const PictureRow rows[] = {
      {"4:3 limited by height", 640, 480, 159, 119},   // 640 x 119/480 = 158.67
      {"wide, limited by width", 640, 200, 212, 66},   // 200 x 212/640 = 66.25
      {"smaller than the area keeps its size", 50, 20, 50, 20},
      {"one side fits, the other not", 100, 300, 40, 119},  // 100 x 119/300 = 39.67
  };
  open_shown_window();
  const DeviceKey key = add_device({"127.0.0.41", "LAB-01", "Somchai", "Room 4"});
  ASSERT_TRUE(card(key).grid_cell().has_value());  // in the grid, so in view
  const ui::Rgb red{220, 30, 40};
  const ui::Rgb band{0x08, 0x13, 0x1f};
  for (const PictureRow& row : rows) {
    SCOPED_TRACE(row.description);
    const ThumbnailSource source = jpeg_source(solid(row.source_width, row.source_height, red));
    window->classroom().find(key)->screen.arrived(source, false);
    card(key).forget_size();
    resize_card(key, metrics);
    ASSERT_NE(card(key).picture().photo, nullptr);
    const std::string photo = card(key).picture().photo->name();
    EXPECT_EQ(cget(card(key).parts().image, "-image"), photo);
    EXPECT_EQ(cget(card(key).parts().image, "-width"), "212");
    EXPECT_EQ(cget(card(key).parts().image, "-height"), "119");
    EXPECT_EQ(card(key).picture().photo->size(), (ui::Size{212, 119}));
    EXPECT_EQ(card(key).picture().size, (ui::Size{212, 119}));
    // The source stays whole for later renders.
    EXPECT_EQ(entry(key)->screen.source(), source);

    const int left = (212 - row.shown_width) / 2;
    const int top = (119 - row.shown_height) / 2;
    const int right = left + row.shown_width;  // first band column on the right
    const int bottom = top + row.shown_height;
    const int mid_x = left + row.shown_width / 2;
    const int mid_y = top + row.shown_height / 2;
    auto near_red = [&](ui::Rgb p) { return std::abs(p.r - red.r) <= 3 && std::abs(p.g - red.g) <= 3 && std::abs(p.b - red.b) <= 3; };
    EXPECT_TRUE(near_red(photo_pixel(photo, mid_x, mid_y)));
    EXPECT_TRUE(near_red(photo_pixel(photo, left, mid_y)));
    EXPECT_TRUE(near_red(photo_pixel(photo, right - 1, mid_y)));
    EXPECT_TRUE(near_red(photo_pixel(photo, mid_x, top)));
    EXPECT_TRUE(near_red(photo_pixel(photo, mid_x, bottom - 1)));
    if (left > 0) {
      EXPECT_EQ(photo_pixel(photo, left - 1, mid_y), band);
    }
    if (right < 212) {
      EXPECT_EQ(photo_pixel(photo, right, mid_y), band);
    }
    if (top > 0) {
      EXPECT_EQ(photo_pixel(photo, mid_x, top - 1), band);
    }
    if (bottom < 119) {
      EXPECT_EQ(photo_pixel(photo, mid_x, bottom), band);
    }
    EXPECT_EQ(photo_pixel(photo, 0, 0), row.shown_width == 212 && row.shown_height == 119 ? red : band);
  }
}

TEST_F(CardsTest, RenderAtAnUnchangedSizeIsSkipped) {
  open_shown_window();
  const DeviceKey key = add_device({"127.0.0.42", "LAB-01", "Somchai", "Room 4"});
  DeviceEntry& device = *window->classroom().find(key);
  CardGrid& grid = window->grid();
  ASSERT_NE(card(key).picture().size, (ui::Size{212, 119}));  // the layout's waiting text is at another size
  device.screen.arrived(jpeg_source(solid(640, 360, {200, 0, 0})), false);
  grid.render_picture(key, {212, 119});
  ASSERT_NE(card(key).picture().photo, nullptr);
  const std::string photo = card(key).picture().photo->name();
  ASSERT_NEAR(photo_pixel(photo, 106, 60).r, 200, 3);
  // A new source alone does not reach the card at the same size...
  device.screen.arrived(jpeg_source(solid(640, 360, {0, 0, 200})), false);
  grid.render_picture(key, {212, 119});
  EXPECT_NEAR(photo_pixel(photo, 106, 60).r, 200, 3);
  // ...until the size is forgotten, as a newly arrived picture does.
  card(key).forget_size();
  grid.render_picture(key, {212, 119});
  EXPECT_NEAR(photo_pixel(card(key).picture().photo->name(), 106, 60).b, 200, 3);
  // Another size renders again from the stored source.
  grid.render_picture(key, {129, 73});
  EXPECT_EQ(card(key).picture().photo->size(), (ui::Size{129, 73}));
  // Keys without a card are left alone.
  const int images = image_count();
  grid.render_picture(DeviceKey("127.0.0.99:47832"), {212, 119});
  EXPECT_EQ(card_of(DeviceKey("127.0.0.99:47832")), nullptr);
  EXPECT_EQ(image_count(), images);
}

TEST_F(CardsTest, APreparedPictureOfTheAskedSizeIsShownAsItIs) {
  open_shown_window();
  const DeviceKey key = add_device({"127.0.0.44", "LAB-01", "Somchai", "Room 4"});
  CardGrid& grid = window->grid();
  ASSERT_NE(card(key).picture().size, (ui::Size{212, 119}));  // the layout's waiting text is at another size
  window->classroom().find(key)->screen.arrived(jpeg_source(solid(640, 360, {200, 0, 0})), false);
  card(key).take_picture(std::make_shared<ui::Picture>(solid(212, 119, {0, 0, 200})), now, {212, 119},
                         [] { return true; });
  grid.render_picture(key, {212, 119});
  ASSERT_NE(card(key).picture().photo, nullptr);
  EXPECT_EQ(photo_pixel(card(key).picture().photo->name(), 106, 60), (ui::Rgb{0, 0, 200}));
  // Another size comes from the source.
  grid.render_picture(key, {129, 73});
  EXPECT_EQ(card(key).picture().photo->size(), (ui::Size{129, 73}));
  EXPECT_NEAR(photo_pixel(card(key).picture().photo->name(), 64, 36).r, 200, 3);
}

TEST_F(CardsTest, AResizeAtUnchangedMetricsStillFollowsANewVersion) {
  open_shown_window();
  DeviceSpec spec{"127.0.0.45", "LAB-01", "Somchai", "Room 4", "1.0"};
  const DeviceKey key = add_device(spec);
  // The layout of the round resized the card at the grid's metrics.
  const CardLayoutMetrics metrics = window->grid().metrics();
  ASSERT_GE(metrics.card_width, 190);  // wide enough for the long version text
  ASSERT_EQ(card(key).applied_metrics(), metrics);
  EXPECT_EQ(cget(card(key).parts().version_label, "-text"), "Agent v1.0");
  // The next round's layout finds the metrics unchanged and the version new.
  spec.app_version = "2.0";
  add_device(spec);
  EXPECT_EQ(cget(card(key).parts().version_label, "-text"), "Agent v2.0");
  // A card whose computer left the table shows "-".
  card(key).resize(metrics, nullptr);
  EXPECT_EQ(cget(card(key).parts().version_label, "-text"), "Agent v-");
}

struct WaitingRow {
  int width, height;
  int font_size;
};

TEST_F(CardsTest, WaitingTextFillsExactlyThePictureArea) {
  const WaitingRow rows[] = {
      {212, 119, 12},  // 212/17 = 12.47
      {84, 47, 10},    // at least 10 points
      {573, 322, 34},  // 33.71
      {255, 99, 15},   // 255/17 = 15 exactly
      {280, 165, 16},  // 16.47
  };
  open_shown_window();
  const DeviceKey key = add_device({"127.0.0.43", "LAB-01", "Somchai", "Room 4"});
  DeviceCard& c = card(key);
  EXPECT_EQ(cget(c.parts().image, "-text"), "รอภาพหน้าจอ...");
  for (const WaitingRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    window->grid().render_picture(key, {row.width, row.height});
    // The text centred over an empty image, so the size is in pixels.
    ASSERT_NE(c.picture().blank, nullptr);
    EXPECT_EQ(cget(c.parts().image, "-image"), c.picture().blank->name());
    EXPECT_EQ(cget(c.parts().image, "-compound"), "center");
    EXPECT_EQ(cget(c.parts().image, "-anchor"), "center");
    EXPECT_EQ(cget(c.parts().image, "-width"), std::to_string(row.width));
    EXPECT_EQ(cget(c.parts().image, "-height"), std::to_string(row.height));
    EXPECT_EQ(std::stoi(c.parts().image.winfo("reqwidth")), row.width);
    EXPECT_EQ(std::stoi(c.parts().image.winfo("reqheight")), row.height);
    EXPECT_EQ(cget(c.parts().image, "-font"), "{TH SarabunPSK} " + std::to_string(row.font_size) + " bold");
    EXPECT_EQ(cget(c.parts().image, "-text"), "รอภาพหน้าจอ...");
    EXPECT_EQ(cget(c.parts().image, "-bg"), "#08131f");
    EXPECT_EQ(cget(c.parts().image, "-fg"), MUTED);
    EXPECT_EQ(c.picture().size, (ui::Size{row.width, row.height}));
  }
}

TEST_F(CardsTest, ACardKeepsItsHeightWhenItsFirstPictureArrives) {
  open_shown_window();
  const DeviceKey key = add_device({"127.0.0.46", "LAB-01", "Somchai", "Room 4"});
  ManualTimers::serve_tk();
  DeviceCard& c = card(key);
  const ui::Size box{window->grid().metrics().image_width, window->grid().metrics().image_height};
  ASSERT_EQ(c.picture().size, box);
  const std::string waiting_height = c.parts().frame.winfo("reqheight");
  const std::string waiting_picture_height = c.parts().image.winfo("reqheight");
  deliver_picture(key, sharp_jpeg(desktop(640, 360)));
  ManualTimers::serve_tk();
  ASSERT_NE(c.picture().photo, nullptr);
  EXPECT_EQ(cget(c.parts().image, "-image"), c.picture().photo->name());
  // The text is not drawn over the picture.
  EXPECT_EQ(cget(c.parts().image, "-compound"), "none");
  EXPECT_EQ(c.parts().image.winfo("reqheight"), waiting_picture_height);
  EXPECT_EQ(c.parts().frame.winfo("reqheight"), waiting_height);
}

}  // namespace
}  // namespace deskmora::testing
