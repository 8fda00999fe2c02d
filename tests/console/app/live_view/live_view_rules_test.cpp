// The live view's rules without a window: presets and the width asked for,
// monitor choices, the picture's box and the pointer's place in it, the key
// classes, the input events as written on the wire, the ordered lane and the
// hand-off of a control request's answer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "console/app/live_view/grant_handoff.h"
#include "console/app/live_view/input_lane.h"
#include "console/app/live_view/live_view_rules.h"
#include "console/app/live_view/remote_input.h"
#include "lan_protocol/json_writer.h"

namespace deskmora {
namespace {

std::string json(const lan_protocol::Object& event) { return lan_protocol::write_compact(lan_protocol::Value(event)); }

TEST(LiveViewRulesTest, PresetsAndTheWidthAskedFor) {
  const struct {
    int window_width;
    const char* choice;
    int width, quality, delay_ms;
  } rows[] = {{1100, "สมดุล", 1060, 65, 500}, {1600, "คมชัด", 1560, 82, 300}, {1600, "ประหยัด", 960, 45, 900},
              {720, "สมดุล", 680, 65, 500},   {500, "คมชัด", 640, 82, 300},   {1, "ประหยัด", 640, 45, 900},
              {3000, "คมชัด", 2560, 82, 300}, {3000, "สมดุล ", 1600, 65, 500}, {1100, "", 1060, 65, 500}};
  for (const auto& row : rows) {
    const QualityPreset& preset = quality_preset(row.choice);
    EXPECT_EQ(requested_width(row.window_width, preset), row.width) << row.choice << " " << row.window_width;
    EXPECT_EQ(preset.quality, row.quality) << row.choice;
    EXPECT_EQ(preset.delay_ms, row.delay_ms) << row.choice;
  }
}

TEST(LiveViewRulesTest, MonitorChoicesAndTheirIndex) {
  EXPECT_EQ(monitor_choices(1), (std::vector<std::string>{"จอ 1"}));
  EXPECT_EQ(monitor_choices(3), (std::vector<std::string>{"จอ 1", "จอ 2", "จอ 3"}));
  EXPECT_EQ(monitor_choices(0), (std::vector<std::string>{"จอ 1"}));
  const struct {
    const char* choice;
    int index;
  } rows[] = {{"จอ 1", 0}, {"จอ 3", 2},      {"จอ 16", 15}, {"จอ 0", 0},     {"จอ -4", 0}, {"", 0},
              {"จอ", 0},   {"จอ x", 0},      {"  จอ\t12 ", 11}, {"จอ ๓", 2}, {"จอ 1_0", 9}, {"3", 2},
              {"จอ +2", 1}, {"จอ 2.5", 0}};
  for (const auto& row : rows) EXPECT_EQ(monitor_index(row.choice), row.index) << "[" << row.choice << "]";
}

TEST(LiveViewRulesTest, ThePictureAreaHasAFloor) {
  EXPECT_EQ(picture_area({1, 1}), (ui::Size{320, 240}));
  EXPECT_EQ(picture_area({319, 900}), (ui::Size{320, 900}));
  EXPECT_EQ(picture_area({1072, 239}), (ui::Size{1072, 240}));
  EXPECT_EQ(picture_area({1072, 600}), (ui::Size{1072, 600}));
}

TEST(LiveViewRulesTest, TheBoxOfAShownPicture) {
  const struct {
    ui::Size source, label;
    bool fill;
    DisplayBox box;
  } rows[] = {
      {{1600, 900}, {1000, 700}, false, {0, 69, 1000, 562}},
      {{1600, 900}, {1240, 700}, false, {0, 1, 1240, 698}},
      {{1280, 1024}, {1000, 700}, false, {62, 0, 875, 700}},
      {{1280, 1024}, {1000, 650}, true, {0, 0, 1000, 650}},
      {{1600, 900}, {1001, 701}, false, {0, 69, 1001, 563}},
  };
  for (const auto& row : rows) {
    const ui::Size area = picture_area(row.label);
    const ui::Size shown =
        ui::display_image_size(row.source.width, row.source.height, area.width, area.height, row.fill);
    EXPECT_EQ(display_box_for(row.label, shown), row.box) << row.label.width << "x" << row.label.height;
  }
  // A picture larger than its label (the 320 x 240 floor) starts at 0, 0.
  EXPECT_EQ(display_box_for({100, 50}, {320, 180}), (DisplayBox{0, 0, 320, 180}));
}

TEST(LiveViewRulesTest, ThePointerAsAFractionOfThePicture) {
  const DisplayBox box{0, 69, 1000, 562};
  const DisplayBox first{};  // before any picture: (0, 0, 1, 1)
  const struct {
    DisplayBox box;
    int x, y;
    std::optional<NormalizedPoint> at;
  } rows[] = {
      {box, 1000, 631, NormalizedPoint{1.0, 1.0}}, {box, 0, 69, NormalizedPoint{0.0, 0.0}},
      {box, 500, 30, std::nullopt},                {box, 500, 350, NormalizedPoint{0.5, 0.5}},
      {box, 1001, 100, std::nullopt},              {box, 250, 632, std::nullopt},
      {first, 0, 0, NormalizedPoint{0.0, 0.0}},    {first, 1, 1, NormalizedPoint{1.0, 1.0}},
      {first, 2, 0, std::nullopt},                 {first, 0, -1, std::nullopt},
  };
  for (const auto& row : rows) {
    const std::optional<NormalizedPoint> got = normalized_pointer(row.box, row.x, row.y);
    EXPECT_EQ(got, row.at) << row.x << "," << row.y;
  }
}

TEST(RemoteInputRulesTest, KeyClasses) {
  for (const char* keysym : {"Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R", "Super_L", "Super_R"}) {
    EXPECT_TRUE(is_modifier_key(keysym)) << keysym;
  }
  for (const char* keysym : {"Caps_Lock", "Meta_L", "ISO_Level3_Shift", "a", "F5", "shift", ""}) {
    EXPECT_FALSE(is_modifier_key(keysym)) << keysym;
  }
  const struct {
    int state;
    bool shortcut;
  } states[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, true}, {8, true}, {12, true}, {16, false}, {5, true}};
  for (const auto& row : states) EXPECT_EQ(has_shortcut_modifier(row.state), row.shortcut) << row.state;
  const struct {
    const char* text;
    bool printable;
  } characters[] = {{"a", true},          {" ", true},           {"ก", true},           {"้", true},
                    {"฿", true},          {"😀", true},          {"𠀀", true},          {"\r", false},
                    {"\x03", false},      {"\x7f", false},       {"\u00a0", false},     {"\u200b", false},
                    {"\u2028", false},    {"\u2029", false},     {"\u0378", false},     {"\ue000", false},
                    {"\U000F0000", false}, {"\U000E0001", false}, {"\U0010FFFD", false}, {"ab", false},
                    {"", false},          {"\u00ad", false},     {"\u3000", false}};
  for (const auto& row : characters) EXPECT_EQ(is_printable_character(row.text), row.printable) << row.text;
}

TEST(RemoteInputRulesTest, WhatAKeyPressAndReleaseSend) {
  const struct {
    const char* keysym;
    const char* character;
    int state;
    const char* press;
    const char* release;  // "" when none
  } rows[] = {
      {"a", "a", 0, R"({"action":"text","text":"a"})", ""},
      {"A", "A", 1, R"({"action":"text","text":"A"})", ""},
      {"A", "A", 2, R"({"action":"text","text":"A"})", ""},
      {"Thai_kokai", "ก", 0, R"({"action":"text","text":"ก"})", ""},
      {"space", " ", 0, R"({"action":"text","text":" "})", ""},
      {"Shift_L", "", 0, R"({"action":"key","key":"Shift_L","state":"down"})",
       R"({"action":"key","key":"Shift_L","state":"up"})"},
      {"Left", "", 0, R"({"action":"key","key":"Left","state":"down"})", R"({"action":"key","key":"Left","state":"up"})"},
      {"c", "\x03", 4, R"({"action":"key","key":"c","state":"down"})", R"({"action":"key","key":"c","state":"up"})"},
      {"a", "a", 8, R"({"action":"key","key":"a","state":"down"})", R"({"action":"key","key":"a","state":"up"})"},
      {"Return", "\r", 0, R"({"action":"key","key":"Return","state":"down"})",
       R"({"action":"key","key":"Return","state":"up"})"},
      {"nobreakspace", "\u00a0", 0, R"({"action":"key","key":"nobreakspace","state":"down"})",
       R"({"action":"key","key":"nobreakspace","state":"up"})"},
      {"Shift_L", "x", 0, R"({"action":"key","key":"Shift_L","state":"down"})",
       R"({"action":"key","key":"Shift_L","state":"up"})"},
  };
  for (const auto& row : rows) {
    const ui::KeyEvent event{".l", row.keysym, row.character, row.state};
    const lan_protocol::Object press = key_press_input(event);
    EXPECT_EQ(json(press), row.press) << row.keysym;
    const std::optional<lan_protocol::Object> release = key_release_input(press);
    EXPECT_EQ(release ? json(*release) : std::string(), row.release) << row.keysym;
  }
}

TEST(RemoteInputRulesTest, EventsAsWrittenOnTheWire) {
  EXPECT_EQ(json(move_event({1.0, 0.0})), R"({"action":"move","x":1.0,"y":0.0})");
  EXPECT_EQ(json(move_event({0.5, 0.125})), R"({"action":"move","x":0.5,"y":0.125})");
  EXPECT_EQ(json(mouse_event("right", "up")), R"({"action":"mouse","button":"right","state":"up"})");
  EXPECT_EQ(json(wheel_event(-120)), R"({"action":"wheel","delta":-120})");
  EXPECT_EQ(json(text_event("ข")), R"({"action":"text","text":"ข"})");
  EXPECT_EQ(json(key_event("F5", "down")), R"({"action":"key","key":"F5","state":"down"})");
  EXPECT_EQ(mouse_button_name(1), "left");
  EXPECT_EQ(mouse_button_name(2), "middle");
  EXPECT_EQ(mouse_button_name(3), "right");
  EXPECT_EQ(mouse_button_name(4), std::nullopt);
}

// A lane held at its first task: what is posted meanwhile waits.
class HeldLane {
 public:
  HeldLane() {
    lane.post([this] {
      std::unique_lock lock(mutex_);
      started_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return let_go_; });
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
  }
  void post(std::string name, bool replaceable) {
    lane.post([this, name] {
      std::lock_guard lock(mutex_);
      ran_.push_back(name);
      changed_.notify_all();
    }, replaceable);
  }
  // Lets the first task end and waits for `count` more to have run.
  std::vector<std::string> run(std::size_t count) {
    std::unique_lock lock(mutex_);
    let_go_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return ran_.size() >= count; });
    return ran_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false, let_go_ = false;
  std::vector<std::string> ran_;

 public:
  // Last, so it goes first: its thread ends before what its tasks touch.
  InputLane lane;
};

TEST(InputLaneTest, KeepsTheOrderAndLetsOnlyAWaitingMoveGiveWay) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, bool>> posted;  // name, replaceable
    std::vector<std::string> ran;
  } rows[] = {
      {"in order", {{"press", false}, {"release", false}, {"a", false}}, {"press", "release", "a"}},
      {"moves give way", {{"m1", true}, {"m2", true}, {"m3", true}}, {"m3"}},
      {"a click keeps the move before it",
       {{"m1", true}, {"m2", true}, {"down", false}, {"m3", true}, {"m4", true}, {"up", false}},
       {"m2", "down", "m4", "up"}},
      {"the move before a click is no thinned move", {{"m1", true}, {"pre", false}, {"down", false}},
       {"m1", "pre", "down"}},
      {"keys are never dropped", {{"k1", false}, {"k1", false}, {"k1", false}}, {"k1", "k1", "k1"}},
  };
  for (const auto& row : rows) {
    HeldLane held;
    for (const auto& [name, replaceable] : row.posted) held.post(name, replaceable);
    EXPECT_EQ(held.lane.waiting(), row.ran.size()) << row.what;
    EXPECT_EQ(held.run(row.ran.size()), row.ran) << row.what;
  }
}

TEST(InputLaneTest, DroppingAndClosing) {
  HeldLane dropped;
  dropped.post("a", false);
  dropped.lane.drop_waiting();
  dropped.post("b", false);
  EXPECT_EQ(dropped.run(1), std::vector<std::string>{"b"});

  HeldLane closed;
  closed.post("a", false);
  closed.lane.close();
  EXPECT_FALSE(closed.lane.post([] {}));
  // What waited still runs after the close.
  EXPECT_EQ(closed.run(1), std::vector<std::string>{"a"});
}

TEST(GrantHandoffTest, WhoeverComesSecondKnowsWhoReleases) {
  const RemotePermission granted{true, "token"};
  {
    GrantHandoff h;  // answer first, then the window takes it
    EXPECT_TRUE(h.deliver(granted));
    EXPECT_EQ(h.take()->text, "token");
    EXPECT_FALSE(h.take());
    EXPECT_FALSE(h.abandon());
  }
  {
    GrantHandoff h;  // the window goes first: the worker releases
    EXPECT_FALSE(h.abandon());
    EXPECT_FALSE(h.deliver(granted));
    EXPECT_FALSE(h.take());
  }
  {
    GrantHandoff h;  // answered, not yet taken, then the window goes: it releases
    EXPECT_TRUE(h.deliver(granted));
    EXPECT_EQ(h.abandon()->text, "token");
    EXPECT_FALSE(h.take());
  }
  {
    GrantHandoff h;  // given up by the teacher: its answer still comes, to be released
    EXPECT_TRUE(h.wanted());
    h.withdraw();
    EXPECT_FALSE(h.wanted());
    EXPECT_TRUE(h.deliver(granted));
    EXPECT_EQ(h.take()->text, "token");
  }
  {
    GrantHandoff h;  // its window gone before the request went: never sent
    h.abandon();
    EXPECT_FALSE(h.wanted());
  }
  EXPECT_FALSE((RemotePermission{true, ""}).granted());
  EXPECT_FALSE((RemotePermission{false, "x"}).granted());
}

}  // namespace
}  // namespace deskmora
