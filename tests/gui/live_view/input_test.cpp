// The teacher's keys, pointer, buttons and wheel over a controlled live view,
// driven with xdotool on the test's own display, as the simulated agent
// received them: the key table (Thai typing included), the pointer mapped
// onto the picture, the thinning of moves, the wheel kept from the main
// window's grid, and the order kept under a slow agent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/app/live_view/remote_input.h"
#include "lan_protocol/json_writer.h"
#include "live_view_fixture.h"

namespace deskmora::testing {
namespace {

std::string json(const Object& event) { return lan_protocol::write_compact(lan_protocol::Value(event)); }
std::string key(const char* keysym, const char* state) { return json(key_event(keysym, state)); }
std::string text(const char* character) { return json(text_event(character)); }
std::string mouse(const char* button, const char* state) { return json(mouse_event(button, state)); }

class RemoteInputTest : public LiveViewTest {
 protected:
  // A controlled view with its first picture, the picture label holding
  // the keyboard focus.
  LiveView& controlled(const char* mode = FILL_MODE) {
    start_sim(1);
    LiveView& view = open(records[0]);
    // The real pointer off the window: only the test's moves count.
    xdotool({"mousemove", "1590", "990"});
    view.display_mode_var.set(mode);
    EXPECT_TRUE(first_picture(view));
    EXPECT_TRUE(take_control(view));
    focus(view);
    return view;
  }

  void focus(LiveView& view) {
    tk({"raise", view.window().path()});
    tk({"focus", "-force", view.image_label().path()});
    ManualTimers::serve_tk();
  }

  void xdotool(const std::vector<std::string>& words) {
    std::vector<ui::TclObj> call{"exec", "xdotool"};
    for (const std::string& word : words) call.push_back(ui::from_utf8(word));
    interp->call(call);
  }

  // The events that reached the agent after `before`, up to and not
  // including the F5 pressed as a marker once the step's input is in.
  std::vector<std::string> through_marker(std::size_t before) {
    xdotool({"key", "F5"});
    const std::string marker = key("F5", "down");
    std::vector<std::string> got;
    EXPECT_TRUE(wait_for([&] {
      const std::vector<std::string> all = events_received();
      const auto at = std::find(all.begin() + static_cast<long>(std::min(before, all.size())), all.end(), marker);
      if (at == all.end() || at + 1 == all.end()) return false;  // and its release
      got.assign(all.begin() + static_cast<long>(before), at);
      return true;
    }));
    return got;
  }

  // The point of the picture label at (x, y) on the screen.
  std::vector<std::string> move_to(LiveView& view, int x, int y) {
    return {"mousemove", std::to_string(std::stoi(view.image_label().winfo("rootx")) + x),
            std::to_string(std::stoi(view.image_label().winfo("rooty")) + y)};
  }
};

TEST_F(RemoteInputTest, KeysReachTheAgentAsTheKeyTableSays) {
  LiveView& view = controlled();
  screenshot_if_asked(view, "live-view");
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> strokes;
    std::vector<std::string> expected;
    bool thai_keyboard = false;
  } rows[] = {
      {"a letter", {{"type", "a"}}, {text("a")}},
      {"Shift, then a letter", {{"key", "shift+a"}}, {key("Shift_L", "down"), text("A"), key("Shift_L", "up")}},
      {"a digit and a shifted sign", {{"type", "1!"}}, {text("1"), key("Shift_L", "down"), text("!"), key("Shift_L", "up")}},
      {"an arrow", {{"key", "Left"}}, {key("Left", "down"), key("Left", "up")}},
      {"F12", {{"key", "F12"}}, {key("F12", "down"), key("F12", "up")}},
      {"Control+C",
       {{"keydown", "ctrl"}, {"keydown", "c"}, {"keyup", "c"}, {"keyup", "ctrl"}},
       {key("Control_L", "down"), key("c", "down"), key("c", "up"), key("Control_L", "up")}},
      {"Alt+a",
       {{"keydown", "alt"}, {"key", "a"}, {"keyup", "alt"}},
       {key("Alt_L", "down"), key("a", "down"), key("a", "up"), key("Alt_L", "up")}},
      // Let go of in any order, a key pressed as a key event is released.
      {"Control+V, Control let go first",
       {{"keydown", "ctrl"}, {"keydown", "v"}, {"keyup", "ctrl"}, {"keyup", "v"}},
       {key("Control_L", "down"), key("v", "down"), key("Control_L", "up"), key("v", "up")}},
      {"Alt+X, Alt let go first",
       {{"keydown", "alt"}, {"keydown", "x"}, {"keyup", "alt"}, {"keyup", "x"}},
       {key("Alt_L", "down"), key("x", "down"), key("Alt_L", "up"), key("x", "up")}},
      {"Shift let go before its letter",
       {{"keydown", "shift"}, {"keydown", "a"}, {"keyup", "shift"}, {"keyup", "a"}},
       {key("Shift_L", "down"), text("A"), key("Shift_L", "up")}},
      {"Return", {{"key", "Return"}}, {key("Return", "down"), key("Return", "up")}},
      {"BackSpace", {{"key", "BackSpace"}}, {key("BackSpace", "down"), key("BackSpace", "up")}},
      {"the space bar", {{"key", "space"}}, {text(" ")}},
      {"Escape outside full screen", {{"key", "Escape"}}, {key("Escape", "down"), key("Escape", "up")}},
      {"F11 in and out", {{"key", "F11"}, {"key", "F11"}}, {}},
      {"Escape in full screen", {{"key", "F11"}, {"key", "Escape"}}, {}},
      {"Thai", {{"type", "กขไม้"}}, {text("ก"), text("ข"), text("ไ"), text("ม"), text("้")}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.thai_keyboard) tk({"exec", "setxkbmap", "th"});
    const std::size_t before = events_received().size();
    for (const auto& stroke : row.strokes) xdotool(stroke);
    EXPECT_EQ(through_marker(before), row.expected);
    EXPECT_FALSE(view.fullscreen());
    if (row.thai_keyboard) tk({"exec", "setxkbmap", "us"});
  }
  // Every event went with the session's token, for the monitor shown.
  for (const Received& r : received("/api/remote/event")) {
    EXPECT_EQ(text_of(r.body, "session_token"), view.remote_token());
    EXPECT_EQ(lan_protocol::write_compact(*r.body.find("monitor")), "0");
  }
}

TEST_F(RemoteInputTest, ThePointerMapsOntoThePictureAndButtonsFollowIt) {
  LiveView& view = controlled(KEEP_ASPECT_MODE);
  const DisplayBox box = view.display_box();
  ASSERT_TRUE(box.left > 2 || box.top > 2) << "keeping proportions leaves bands beside the picture";
  const int x = box.left + box.width / 3, y = box.top + box.height / 4;
  const std::string there = json(move_event(*normalized_pointer(box, x, y)));
  // A band beside the picture: outside it.
  const int bx = box.left > 2 ? box.left / 2 : x, by = box.top > 2 ? box.top / 2 : y;
  const struct {
    const char* what;
    std::vector<std::vector<std::string>> actions;
    std::vector<std::string> expected;
  } rows[] = {
      {"a move", {move_to(view, x, y)}, {there}},
      {"the left button", {{"click", "1"}}, {there, mouse("left", "down"), there, mouse("left", "up")}},
      {"the right button", {{"click", "3"}}, {there, mouse("right", "down"), there, mouse("right", "up")}},
      {"the middle button", {{"click", "2"}}, {there, mouse("middle", "down"), there, mouse("middle", "up")}},
      {"the wheel", {{"click", "4"}, {"click", "5"}}, {json(wheel_event(120)), json(wheel_event(-120))}},
      {"a click beside the picture", {move_to(view, bx, by), {"click", "1"}}, {mouse("left", "down"), mouse("left", "up")}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    now += 1.0;  // no move is thinned here
    const std::size_t before = events_received().size();
    for (const auto& action : row.actions) xdotool(action);
    EXPECT_EQ(through_marker(before), row.expected);
  }
  EXPECT_EQ(tk({"focus", "-lastfor", view.window().path()}), view.image_label().path());
}

TEST_F(RemoteInputTest, MovesAreThinnedToOneEvery70ms) {
  LiveView& view = controlled();
  const DisplayBox box = view.display_box();
  const struct {
    double at;
    int x, y;
    bool sent;
  } rows[] = {{2000.0, 10, 10, true},  {2000.05, 20, 20, false},  {2000.08, 30, 30, true},
              {2000.5, -5, 40, false}, {2000.52, 50, 50, true},   {2000.58, 60, 60, false},
              {2000.6, 70, 70, true}};
  std::vector<std::string> expected;
  for (const auto& row : rows) {
    now = row.at;
    tk({"event", "generate", view.image_label().path(), "<Motion>", "-x", row.x, "-y", row.y});
    if (!row.sent) continue;
    expected.push_back(json(move_event(*normalized_pointer(box, row.x, row.y))));
    // 70 ms are long enough for a request on loopback to have gone; here
    // the clock is the test's, so it waits for that, or the move would
    // wait in the lane and give way to the next.
    ASSERT_TRUE(wait_for([&] { return events_received().size() == expected.size(); }));
  }
  // A click right after a sent move still goes with its own move.
  tk({"event", "generate", view.image_label().path(), "<ButtonPress-1>", "-x", 80, "-y", 80});
  expected.push_back(json(move_event(*normalized_pointer(box, 80, 80))));
  expected.push_back(mouse("left", "down"));
  EXPECT_EQ(view.last_motion_sent(), 2000.6);
  ASSERT_TRUE(wait_for([&] { return events_received().size() >= expected.size(); }));
  EXPECT_EQ(events_received(), expected);
}

TEST_F(RemoteInputTest, TheWheelOverThePictureNeverScrollsTheMainWindowsGrid) {
  start_sim(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(first_picture(view));
  // The main window scrolls its grid from a wheel binding on "all".
  int scrolled = 0;
  ui::Binding grid = ui::Binding::wheel(*interp, "all", [&](const ui::WheelEvent&) {
    ++scrolled;
    return ui::Flow::proceed;
  });
  auto at = [&](const ui::Widget& widget) {
    return std::vector<std::string>{"mousemove", std::to_string(std::stoi(widget.winfo("rootx")) + 5),
                                    std::to_string(std::stoi(widget.winfo("rooty")) + 5)};
  };
  // Both notches over the picture, then one over the header, which the
  // grid's binding sees: once it has, Tk has handled the two before it.
  int marks = 0;
  auto wheel_over_picture = [&] {
    xdotool(at(view.image_label()));
    xdotool({"click", "4"});
    xdotool({"click", "5"});
    xdotool(at(view.header()));
    xdotool({"click", "4"});
    ++marks;
    ASSERT_TRUE(wait_for([&] { return scrolled >= marks; }));
  };
  wheel_over_picture();
  EXPECT_EQ(scrolled, marks);
  EXPECT_TRUE(received("/api/remote/event").empty());
  ASSERT_TRUE(take_control(view));
  wheel_over_picture();
  EXPECT_EQ(scrolled, marks);
  // Moves may come with them (the pointer went over the picture).
  auto wheels = [&] {
    std::vector<std::string> sent = events_received();
    std::erase_if(sent, [](const std::string& e) { return e.find(R"("action":"move")") != std::string::npos; });
    return sent;
  };
  ASSERT_TRUE(wait_for([&] { return wheels().size() >= 2; }));
  EXPECT_EQ(wheels(), (std::vector<std::string>{json(wheel_event(120)), json(wheel_event(-120))}));
}

TEST_F(RemoteInputTest, WithoutControlNothingIsSentAndF11StillWorks) {
  start_sim(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(first_picture(view));
  focus(view);
  xdotool({"type", "abc"});
  xdotool(move_to(view, 40, 40));
  xdotool({"click", "1"});
  xdotool({"key", "F11"});
  ASSERT_TRUE(wait_for([&] { return view.fullscreen(); }));
  EXPECT_TRUE(received("/api/remote/event").empty());
}

// Each input event sent as a task of the shared pool, up to ten at once,
// would give a slow agent a release before its press and words scrambled.
TEST_F(RemoteInputTest, AnAgentSlowToAnswerGetsEveryEventInTheOrderItArose) {
  LiveView& view = controlled();
  ASSERT_TRUE(sim->control("misbehave 1 slow-events"));
  const DisplayBox box = view.display_box();
  const std::string there = json(move_event(*normalized_pointer(box, 100, 100)));
  now += 1.0;
  xdotool(move_to(view, 100, 100));
  xdotool({"type", "--delay", "1", "order"});
  xdotool({"click", "1"});
  xdotool({"type", "--delay", "1", "kept"});
  xdotool({"click", "3"});
  xdotool({"key", "Left", "shift+z"});
  std::vector<std::string> expected{there};
  for (const char* c : {"o", "r", "d", "e", "r"}) expected.push_back(text(c));
  for (const std::string& e : {there, mouse("left", "down"), there, mouse("left", "up")}) expected.push_back(e);
  for (const char* c : {"k", "e", "p", "t"}) expected.push_back(text(c));
  for (const std::string& e : {there, mouse("right", "down"), there, mouse("right", "up")}) expected.push_back(e);
  for (const std::string& e : {key("Left", "down"), key("Left", "up"), key("Shift_L", "down"), text("Z"),
                               key("Shift_L", "up")}) {
    expected.push_back(e);
  }
  EXPECT_EQ(through_marker(0), expected);
}

TEST_F(RemoteInputTest, AWaitingMoveGivesWayToANewerOneAndNothingElseIsDropped) {
  LiveView& view = controlled();
  ASSERT_TRUE(sim->control("misbehave 1 slow-events"));
  const DisplayBox box = view.display_box();
  std::vector<std::string> sent;
  for (int i = 0; i < 40; ++i) {
    now += 0.1;
    const int x = 10 + i * 5;
    view.remote_motion({view.image_label().path(), x, 50, 0, 0});
    sent.push_back(json(move_event(*normalized_pointer(box, x, 50))));
    if (i == 20) {
      view.remote_wheel({view.image_label().path(), 120, x, 50, 0});
      sent.push_back(json(wheel_event(120)));
    }
  }
  const std::string last = sent.back();
  ASSERT_TRUE(wait_for([&] {
    const std::vector<std::string> got = events_received();
    return !got.empty() && got.back() == last;
  }));
  const std::vector<std::string> got = events_received();
  // What came is what was sent, in its order, with moves left out at most.
  std::size_t at = 0;
  for (const std::string& event : got) {
    while (at < sent.size() && sent[at] != event) {
      EXPECT_EQ(sent[at].find(R"("action":"move")"), 1u) << "dropped: " << sent[at];
      ++at;
    }
    ASSERT_LT(at, sent.size()) << "out of order: " << event;
    ++at;
  }
  EXPECT_EQ(std::count(got.begin(), got.end(), json(wheel_event(120))), 1);
}

}  // namespace
}  // namespace deskmora::testing
