// The live view's window: its layout and texts, its timers, the request
// loop against a simulated agent (pacing, presets, monitors, one request in
// flight, errors in place of the picture, late results), the picture's size
// and box, full screen, and the header's commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/imaging/test_pictures.h"
#include "console/ui/keyboard_focus.h"
#include "live_view_fixture.h"
#include "support/widget_pixels.h"

namespace deskmora::testing {
namespace {

int number(const std::string& text) { return std::stoi(text); }

// The screen requests' query: width, quality, monitor.
struct Asked {
  int width, quality, monitor;
  bool operator==(const Asked&) const = default;
};

std::vector<Asked> screen_requests(const std::vector<Received>& requests) {
  std::vector<Asked> out;
  for (const Received& r : requests) {
    Asked asked{};
    if (std::sscanf(r.target.c_str(), "/api/screen?width=%d&quality=%d&monitor=%d", &asked.width, &asked.quality,
                    &asked.monitor) == 3) {
      out.push_back(asked);
    }
  }
  return out;
}

class LiveViewWindowTest : public LiveViewTest {};

// What the window shows and how it is laid out need no real agent.
class LiveViewOnFakeAgentsTest : public LiveViewTest {
 protected:
  bool simulated() const override { return false; }
};

TEST_F(LiveViewOnFakeAgentsTest, IsLaidOutAsDescribed) {
  fake_room(1);
  LiveView& view = open(records[0]);
  const std::string w = view.window().path();
  EXPECT_EQ(tk({"wm", "title", w}), "ดูสด - LAB-PC01 • Deskmora v1.0.4");
  EXPECT_EQ(tk({"winfo", "width", w}), "1100");
  EXPECT_EQ(tk({"winfo", "height", w}), "720");
  EXPECT_EQ(tk({"wm", "minsize", w}), "720 480");
  EXPECT_EQ(view.window().cget("-bg"), BG);

  // The header: the title line left, then restart, shutdown and the
  // request at the right edge.
  EXPECT_EQ(view.header().cget("-bg"), PANEL);
  const struct {
    const ui::Widget& button;
    const char* text;
    const char* bg;
    const char* fg;
  } buttons[] = {{view.restart_button(), "รีสตาร์ต", AMBER, DARK_TEXT},
                 {view.shutdown_button(), "ปิดเครื่อง", RED, TEXT},
                 {view.request_button(), "ขอควบคุม", "#7c3aed", TEXT},
                 {view.fullscreen_button(), "ขยายเต็มจอ  F11", "#0369a1", TEXT},
                 {view.stop_button(), "หยุดควบคุม", "#7f1d1d", TEXT}};
  for (const auto& b : buttons) {
    EXPECT_EQ(b.button.cget("-text"), b.text);
    EXPECT_EQ(b.button.cget("-bg"), b.bg) << b.text;
    EXPECT_EQ(b.button.cget("-fg"), b.fg) << b.text;
    EXPECT_EQ(b.button.cget("-relief"), "flat") << b.text;
  }
  auto x = [](const ui::Widget& widget) { return number(widget.winfo("x")); };
  auto right = [&](const ui::Widget& widget) { return x(widget) + number(widget.winfo("width")); };
  EXPECT_LT(right(view.restart_button()), x(view.shutdown_button()));
  EXPECT_EQ(x(view.request_button()) - right(view.shutdown_button()), 8);
  EXPECT_EQ(number(view.header().winfo("width")) - right(view.request_button()), 18);
  EXPECT_EQ(x(view.stop_button()) - right(view.fullscreen_button()), 8);
  EXPECT_EQ(number(view.options().winfo("width")) - right(view.stop_button()), 16);

  // The options bar, left to right.
  const std::string options = view.options().path();
  std::vector<std::pair<int, std::string>> shown;
  for (const char* child : {"qualitycaption", "quality", "monitorcaption", "monitor", "modecaption", "mode", "status"}) {
    const std::string path = options + "." + child;
    const std::string variable = tk({path, "cget", "-textvariable"});
    shown.emplace_back(number(tk({"winfo", "x", path})),
                       variable.empty() ? tk({path, "cget", "-text"}) : tk({"set", variable}));
  }
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> texts;
  for (const auto& [at, text] : shown) texts.push_back(text);
  EXPECT_EQ(texts, (std::vector<std::string>{"คุณภาพ", "สมดุล", "จอภาพ", "จอ 1", "การแสดงผล", "เต็มพื้นที่ 100%",
                                             "โหมดดูอย่างเดียว"}));
  EXPECT_EQ(tk({options + ".quality", "cget", "-values"}), "ประหยัด สมดุล คมชัด");
  EXPECT_EQ(tk({options + ".mode", "cget", "-values"}), "{เต็มพื้นที่ 100%} รักษาสัดส่วน");
  EXPECT_EQ(tk({options + ".quality", "cget", "-state"}), "readonly");
  EXPECT_EQ(tk({options + ".status", "cget", "-fg"}), "#c4b5fd");

  // The picture label fills the rest, 14 px in from every side.
  const ui::Widget& label = view.image_label();
  EXPECT_EQ(label.cget("-text"), "กำลังรับภาพสด...");
  EXPECT_EQ(label.cget("-bg"), "#020617");
  EXPECT_EQ(tk({"pack", "info", label.path()}).find("-padx 14 -pady 14") != std::string::npos, true)
      << tk({"pack", "info", label.path()});
  EXPECT_EQ(number(label.winfo("width")), 1100 - 28);
  EXPECT_EQ(view.fullscreen_exit_button().winfo("ismapped"), "0");
  EXPECT_EQ(view.fullscreen_exit_button().cget("-text"), "ออกจากเต็มจอ  Esc");
}

// A long computer name ran under the header's buttons at 1366 px: the
// title now takes the room the buttons leave, cut with "…", whole in its
// tooltip.
TEST_F(LiveViewOnFakeAgentsTest, ALongComputerNameGivesWayToTheHeadersButtons) {
  fake_room(1);
  struct Case {
    int width;
    const char* name;
    bool cut;
  };
  const Case cases[] = {
      {1366, "LAB-PC01-ห้องปฏิบัติการคอมพิวเตอร์ชั้นสามอาคารเรียนรวมหลังใหม่-โรงเรียนสาธิตเดสก์โมรา", true},
      {1024, "LAB-PC01-ห้องปฏิบัติการคอมพิวเตอร์ชั้นสามอาคารเรียนรวมหลังใหม่-โรงเรียนสาธิตเดสก์โมรา", true},
      {1920, "LAB-PC01-ห้องปฏิบัติการคอมพิวเตอร์ชั้นสาม", false},
      {1366, "LAB-PC01", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + c.name);
    DeviceRecord record = records[0];
    record.computer_name = c.name;
    LiveView& view = open(record);
    tk({"wm", "geometry", view.window().path(), std::to_string(c.width) + "x720"});
    ASSERT_TRUE(first_picture(view));
    ASSERT_TRUE(wait_for([&] { return view.window().winfo("width") == std::to_string(c.width); }));
    tk({"update"});
    const ui::Widget& title = view.title_label().label();
    const int title_right = number(title.winfo("x")) + number(title.winfo("width"));
    EXPECT_LE(title_right, number(view.restart_button().winfo("x")));
    for (const ui::Widget* button : {&view.restart_button(), &view.shutdown_button(), &view.request_button()})
      EXPECT_GE(number(button->winfo("width")), number(button->winfo("reqwidth"))) << button->path();
    const std::string whole = view.title_var.get();
    EXPECT_EQ(whole.rfind(std::string(c.name) + " • ", 0), 0u) << whole;
    EXPECT_EQ(view.title_label().cut(), c.cut) << view.title_label().shown();
    EXPECT_LE(number(tk({"font", "measure", title.cget("-font"), ui::from_utf8(view.title_label().shown())})),
              number(title.winfo("width")));
    EXPECT_EQ(view.title_label().tooltip().text(), c.cut ? whole : std::string());
    if (c.cut && c.width == 1366) screenshot_if_asked(view, "live-view-long-name");
    view.close();
  }
}

// Tab went from the request button leftwards, and from the stop button to
// the full-screen one: against the header's and the row's reading order.
TEST_F(LiveViewOnFakeAgentsTest, TabFollowsTheWindowFromTheTop) {
  // As the main window's theme installs it.
  ui::install_focus_ring(*interp);
  fake_room(1);
  LiveView& view = open(records[0]);
  tk({"update"});
  const std::vector<std::string> reached = tab_sequence(*interp, view.window().path());
  EXPECT_EQ(reading_order_break(*interp, reached), "");
  const std::string o = view.options().path();
  EXPECT_EQ(reached, (std::vector<std::string>{view.restart_button().path(), view.shutdown_button().path(),
                                               view.request_button().path(), o + ".quality", o + ".monitor",
                                               o + ".mode", view.fullscreen_button().path(),
                                               view.stop_button().path(), view.image_label().path()}));
  // Looking on, Tab leaves the picture again: the round came back to the top.
  EXPECT_EQ(tk({"focus", "-lastfor", view.window().path()}), view.restart_button().path());
}

TEST_F(LiveViewWindowTest, PollsAfter50msAndAsksToBeMaximizedAfter80ms) {
  start_sim(1);
  LiveView& view = open(records[0]);
  timers.advance(49ms);
  EXPECT_FALSE(view.loading());
  EXPECT_TRUE(view.poll_pending());
  EXPECT_EQ(view.maximize_requests(), 0);
  // The request goes out at 50 ms; its answer may be shown inside advance().
  timers.advance(1ms);
  ASSERT_TRUE(wait_for([&] { return received("/api/screen").size() == 1; }));
  timers.advance(29ms);
  EXPECT_EQ(view.maximize_requests(), 0);
  timers.advance(1ms);
  EXPECT_EQ(view.maximize_requests(), 1);
}


// Waits until the window has taken a new size.
void resize(LiveViewTest& test, LiveView& view, int width, int height) {
  test.tk({"wm", "geometry", view.window().path(), std::to_string(width) + "x" + std::to_string(height)});
  ASSERT_TRUE(test.wait_for([&] { return number(view.window().winfo("width")) == width; }));
  ASSERT_TRUE(test.wait_for([&] { return number(view.image_label().winfo("width")) == width - 28; }));
}

// One screen request made by the timer at `after` and its answer shown. A
// quick answer (a failure above all) may be shown inside advance() already,
// so what is waited for is one more request at the agent and a view that is
// no longer loading: its answer has been applied.
void next_result(LiveViewTest& test, LiveView& view, std::chrono::milliseconds after) {
  const std::size_t asked = test.received("/api/screen").size();
  test.timers.advance(after);
  ASSERT_TRUE(test.wait_for([&] { return test.received("/api/screen").size() == asked + 1 && !view.loading(); }));
}

TEST_F(LiveViewWindowTest, TheLoopIsPacedByTheAnswers) {
  start_sim(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(first_picture(view));
  EXPECT_EQ(screen_requests(received("/api/screen")), (std::vector<Asked>{{1060, 65, 0}}));
  EXPECT_EQ(view.title_var.get(), "LAB-PC01 • ด.ช. สมชาย ใจดี • ภาพสด • v1.0.4");
  EXPECT_EQ(view.image_label().cget("-text"), "");
  // The balanced pause, counted from the answer.
  timers.advance(499ms);
  EXPECT_FALSE(view.loading());
  next_result(*this, view, 1ms);
  EXPECT_EQ(received("/api/screen").size(), 2u);
}

TEST_F(LiveViewWindowTest, PresetsAndTheWindowSetTheRequestAndThePause) {
  start_sim(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(first_picture(view));
  const struct {
    int window_width;
    const char* quality;
    Asked asked;
    int pause_ms;
  } rows[] = {{1100, "สมดุล", {1060, 65, 0}, 500},   {1600, "คมชัด", {1560, 82, 0}, 300},
              {1600, "ประหยัด", {960, 45, 0}, 900}, {720, "สมดุล", {680, 65, 0}, 500},
              {1600, "อื่น ๆ", {1560, 65, 0}, 500}, {720, "คมชัด", {680, 82, 0}, 300}};
  int pause = 500;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.quality) + " at " + std::to_string(row.window_width));
    resize(*this, view, row.window_width, 720);
    view.quality_var.set(row.quality);
    // The new choice takes effect from the next request...
    next_result(*this, view, std::chrono::milliseconds(pause));
    EXPECT_EQ(screen_requests(received("/api/screen")).back(), row.asked);
    // ...and its pause from the next result.
    timers.advance(std::chrono::milliseconds(row.pause_ms - 1));
    EXPECT_FALSE(view.loading());
    pause = 1;
  }
}

TEST_F(LiveViewWindowTest, AChoiceMadeDuringARequestSetsThePauseAfterIt) {
  start_sim(1);
  LiveView& view = open(records[0]);
  hold_screens();
  timers.advance(50ms);
  ASSERT_TRUE(view.loading());
  view.quality_var.set("คมชัด");
  ASSERT_TRUE(release_screens([&] { return !view.loading(); }));
  EXPECT_EQ(screen_requests(received("/api/screen")).back().quality, 65);
  timers.advance(299ms);
  EXPECT_FALSE(view.loading());
  next_result(*this, view, 1ms);
  EXPECT_EQ(screen_requests(received("/api/screen")).back().quality, 82);
}

TEST_F(LiveViewWindowTest, OneRequestInFlightPerWindowAndEachWindowItsOwn) {
  start_sim(1);
  LiveView& first = open(records[0]);
  LiveView& second = open(records[0]);
  hold_screens();
  timers.advance(50ms);
  ASSERT_TRUE(first.loading() && second.loading());
  for (int i = 0; i < 5; ++i) {
    first.poll();
    second.poll();
  }
  ASSERT_TRUE(release_screens([&] { return !first.loading() && !second.loading(); }));
  EXPECT_EQ(received("/api/screen").size(), 2u);
  EXPECT_TRUE(first.poll_pending());
  EXPECT_TRUE(second.poll_pending());
  EXPECT_EQ(views->count(), 2u);
}

TEST_F(LiveViewWindowTest, MonitorChoicesFollowTheRecordAndSetTheIndex) {
  start_sim(1);
  const struct {
    int monitors;
    const char* values;
    const char* choice;
    int index;
  } rows[] = {{1, "{จอ 1}", "จอ 1", 0}, {3, "{จอ 1} {จอ 2} {จอ 3}", "จอ 3", 2}, {2, "{จอ 1} {จอ 2}", "จอ 2", 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.monitors);
    DeviceRecord record = records[0];
    record.monitor_count = row.monitors;
    LiveView& view = open(record);
    EXPECT_EQ(view.monitor_list().cget("-values"), row.values);
    view.monitor_var.set(row.choice);
    EXPECT_EQ(view.monitor_index(), row.index);
    const std::size_t before = received("/api/screen").size();
    timers.advance(50ms);
    ASSERT_TRUE(wait_for([&] { return !view.loading(); }));
    const std::vector<Asked> asked = screen_requests(received("/api/screen"));
    ASSERT_EQ(asked.size(), before + 1);
    EXPECT_EQ(asked.back().monitor, row.index);
    view.close();
  }
}

TEST_F(LiveViewWindowTest, FailuresShowInPlaceOfThePictureAndTheLoopGoesOn) {
  start_sim(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(first_picture(view));
  const DisplayBox shown = view.display_box();
  ASSERT_TRUE(sim->control("misbehave 1 png-screen"));
  next_result(*this, view, 500ms);
  EXPECT_EQ(view.image_label().cget("-text"), "LAB-PC01 ส่งข้อมูลภาพไม่ถูกต้อง");
  EXPECT_FALSE(view.picture().showing());
  EXPECT_FALSE(mapped(view.picture().drawn_widget()) && view.picture().shared_memory()) << "the text is covered";
  EXPECT_EQ(view.display_box(), shown);
  EXPECT_TRUE(view.poll_pending());
  ASSERT_TRUE(sim->control("misbehave 1 error-message"));
  next_result(*this, view, 500ms);
  EXPECT_EQ(view.image_label().cget("-text"),
            "รับภาพจาก LAB-PC01 ไม่สำเร็จ: เครื่องนักเรียนยังไม่พร้อม ลองใหม่อีกครั้ง (HTTP 503)");
  // An agent that stops answering: the exchange's time-out, in Thai words.
  ASSERT_TRUE(sim->control("misbehave 1 stall"));
  next_result(*this, view, 500ms);
  EXPECT_EQ(view.image_label().cget("-text"), "รับภาพจาก LAB-PC01 ไม่สำเร็จ: เครื่องไม่ตอบกลับภายในเวลาที่กำหนด");
  screenshot_if_asked(view, "live-view-timed-out");
  ASSERT_TRUE(sim->control("misbehave 1 none"));
  next_result(*this, view, 500ms);
  EXPECT_EQ(view.image_label().cget("-text"), "");
  EXPECT_TRUE(view.picture().showing());
  EXPECT_EQ(view.title_var.get(), "LAB-PC01 • ด.ช. สมชาย ใจดี • ภาพสด • v1.0.4");
}

TEST_F(LiveViewOnFakeAgentsTest, APictureThatDoesNotDecodeSaysSo) {
  fake_room(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(first_picture(view));
  auto broken = std::make_shared<const std::string>("\xff\xd8\xff not a picture");
  view.apply_result(render_live_frame(broken, {1072, 600}, true));
  EXPECT_EQ(view.image_label().cget("-text").rfind("แสดงภาพไม่สำเร็จ: tjDecompressHeader3: ", 0), 0u)
      << view.image_label().cget("-text");
  EXPECT_FALSE(view.picture().showing());
  EXPECT_TRUE(view.poll_pending());
}

TEST_F(LiveViewWindowTest, AClosedWindowShowsNothingMoreAndSchedulesNothing) {
  start_sim(1);
  LiveView& view = open(records[0]);
  hold_screens();
  timers.advance(50ms);
  ASSERT_TRUE(view.loading());
  view.close();
  view.apply_result(failed_live_frame("late"));
  EXPECT_FALSE(view.poll_pending());
  EXPECT_EQ(timers.pending(), 0u);
  EXPECT_EQ(views->count(), 0u);
  // The answer of the request that was in flight comes to nothing.
  ASSERT_TRUE(release_screens([&] { return received("/api/screen").size() == 1 && workers->queued() == 0; }));
  ASSERT_TRUE(wait_for([&] { return views->views().empty(); }));
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(LiveViewWindowTest, ThePictureFillsOrKeepsItsProportionsAndTheBoxFollows) {
  start_sim(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(first_picture(view));
  const struct {
    const char* mode;
    int window_width, window_height;
    bool fill;
  } rows[] = {{"เต็มพื้นที่ 100%", 1100, 720, true}, {"รักษาสัดส่วน", 1100, 720, false},
              {"รักษาสัดส่วน", 900, 900, false},   {"เต็มพื้นที่ 100%", 900, 900, true},
              {"อื่น ๆ", 1000, 600, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.mode) + " " + std::to_string(row.window_width));
    resize(*this, view, row.window_width, row.window_height);
    view.display_mode_var.set(row.mode);
    next_result(*this, view, 1000ms);
    const ui::Size label{number(view.image_label().winfo("width")), number(view.image_label().winfo("height"))};
    // The simulator draws its screen 16:9 at the width asked, with an even
    // height.
    const int asked = screen_requests(received("/api/screen")).back().width;
    const ui::Size source{asked, (asked * 9 / 16) & ~1};
    const ui::Size area = picture_area(label);
    const ui::Size expected = ui::display_image_size(source.width, source.height, area.width, area.height, row.fill);
    ASSERT_TRUE(view.picture().showing());
    EXPECT_EQ(view.picture().size(), expected);
    EXPECT_EQ(view.display_box(), display_box_for(label, expected));
  }
}

TEST_F(LiveViewOnFakeAgentsTest, AFrameLikeTheLastPutsOnlyItsChangedRowsAndShowsItWhole) {
  fake_room(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(first_picture(view));
  const ui::Size label{number(view.image_label().winfo("width")), number(view.image_label().winfo("height"))};
  const ui::Size area = picture_area(label);
  ui::Picture screen = desktop(1600, 900);
  auto frame_of = [&](const ui::Picture& picture) {
    auto jpeg = std::make_shared<const std::string>(encode_jpeg(picture, 90));
    return render_live_frame(jpeg, area, true, view.shown_picture());
  };
  view.apply_result(frame_of(screen));
  // A line of typing: a few rows of the screen change.
  for (int y = 400; y < 412; ++y) {
    for (int x = 300; x < 700; ++x) std::fill_n(screen.rgb.begin() + (y * 1600 + x) * 3, 3, std::uint8_t{20});
  }
  const LiveFrame typed = frame_of(screen);
  ASSERT_TRUE(typed.picture);
  ASSERT_FALSE(typed.changed.empty());
  int rows = 0;
  for (const ui::RowBand& band : typed.changed) rows += band.count;
  EXPECT_LT(rows, typed.picture->height / 4);
  view.apply_result(typed);
  EXPECT_EQ(view.shown_picture(), typed.picture);
  // What the server shows, wherever the picture is drawn: the label's photo
  // or the shared image's frame over the label, both of the label's size.
  const DisplayBox box = view.display_box();
  const PixelRows shown = widget_pixels(view.picture().drawn_widget(), data.root());
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(label.height));
  for (int y = 0; y < typed.picture->height; y += 7) {
    for (int x = 0; x < typed.picture->width; x += 11) {
      const std::uint8_t* p = typed.picture->pixel(x, y);
      EXPECT_EQ(shown[static_cast<std::size_t>(box.top + y)][static_cast<std::size_t>(box.left + x)],
                std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2])
          << x << "," << y;
    }
  }
}

TEST_F(LiveViewOnFakeAgentsTest, ThePictureGoesThroughSharedMemoryUnlessThePhotoIsAskedFor) {
  fake_room(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(first_picture(view));
  // This program's Xvfb has MIT-SHM; the photo_path run of these cases asks
  // for the photo.
  const bool photo_asked = std::getenv("DESKMORA_NO_XSHM") != nullptr;
  EXPECT_EQ(view.picture().shared_memory(), !photo_asked);
  EXPECT_EQ(view.image_label().cget("-image").empty(), !photo_asked);
  EXPECT_TRUE(mapped(view.picture().drawn_widget()));
  // The frame lies over the whole label, so its pointer coordinates are the
  // label's (its events reach the label's bindings).
  const ui::Widget& drawn = view.picture().drawn_widget();
  if (!photo_asked) {
    EXPECT_EQ(drawn.winfo("parent"), view.image_label().path());
    EXPECT_EQ(tk({"bindtags", drawn.path()}).rfind(view.image_label().path() + " ", 0), 0u);
  }
  for (const char* what : {"rootx", "rooty", "width", "height"}) EXPECT_EQ(drawn.winfo(what), view.image_label().winfo(what)) << what;
}

TEST_F(LiveViewWindowTest, AModeChosenDuringARequestShapesThePictureItBrings) {
  start_sim(1);
  LiveView& view = open(records[0]);
  hold_screens();
  timers.advance(50ms);
  ASSERT_TRUE(view.loading());
  view.display_mode_var.set("รักษาสัดส่วน");
  ASSERT_TRUE(release_screens([&] { return !view.loading(); }));
  const ui::Size label{number(view.image_label().winfo("width")), number(view.image_label().winfo("height"))};
  EXPECT_EQ(view.display_box(), display_box_for(label, ui::display_image_size(1060, 596, label.width, label.height, false)));
}

struct ScreenStep {
  const char* what;
  std::function<void(LiveViewTest&, LiveView&)> act;
  bool fullscreen;
};

void key_on(LiveViewTest& test, const std::string& widget, const char* keysym) {
  test.tk({"focus", "-force", widget});
  test.tk({"event", "generate", widget, std::string("<KeyPress-") + keysym + ">"});
  test.tk({"event", "generate", widget, std::string("<KeyRelease-") + keysym + ">"});
  ManualTimers::serve_tk();
}

TEST_F(LiveViewOnFakeAgentsTest, FullScreenComesAndGoesWithF11EscapeAndTheButtons) {
  fake_room(1);
  LiveView& view = open(records[0]);
  const std::string label = view.image_label().path();
  const std::string list = view.options().path() + ".quality";
  const ScreenStep steps[] = {
      {"Escape in a window does nothing", [&](auto& t, auto&) { key_on(t, label, "Escape"); }, false},
      {"F11 on the picture", [&](auto& t, auto&) { key_on(t, label, "F11"); }, true},
      {"F11 again", [&](auto& t, auto&) { key_on(t, label, "F11"); }, false},
      {"F11 from the quality list", [&](auto& t, auto&) { key_on(t, list, "F11"); }, true},
      {"Escape", [&](auto& t, auto&) { key_on(t, label, "Escape"); }, false},
      {"the full-screen button", [&](auto&, auto& v) { v.fullscreen_button().call({"invoke"}); }, true},
      {"the exit button", [&](auto&, auto& v) { v.fullscreen_exit_button().call({"invoke"}); }, false},
  };
  for (const ScreenStep& step : steps) {
    SCOPED_TRACE(step.what);
    const int asked = view.maximize_requests();
    step.act(*this, view);
    ASSERT_TRUE(wait_for([&] { return view.header().winfo("ismapped") == (step.fullscreen ? "0" : "1"); }));
    EXPECT_EQ(view.fullscreen(), step.fullscreen);
    EXPECT_EQ(view.options().winfo("ismapped"), step.fullscreen ? "0" : "1");
    EXPECT_EQ(view.fullscreen_exit_button().winfo("ismapped"), step.fullscreen ? "1" : "0");
    const std::string packed = tk({"pack", "info", label});
    EXPECT_NE(packed.find(step.fullscreen ? "-padx 0 -pady 0" : "-padx 14 -pady 14"), std::string::npos) << packed;
    EXPECT_EQ(tk({"focus", "-lastfor", view.window().path()}), label);
    if (step.fullscreen) {
      const ui::Widget& exit = view.fullscreen_exit_button();
      EXPECT_EQ(number(view.window().winfo("width")) - number(exit.winfo("x")) - number(exit.winfo("width")), 18);
      EXPECT_EQ(exit.winfo("y"), "18");
      EXPECT_EQ(view.maximize_requests(), asked);
    } else {
      EXPECT_EQ(tk({"pack", "slaves", view.window().path()}),
                view.header().path() + " " + view.options().path() + " " + label);
    }
  }
  // Leaving full screen asks for the maximized state again 20 ms later.
  const int before = view.maximize_requests();
  timers.advance(19ms);
  EXPECT_EQ(view.maximize_requests(), before);
  timers.advance(1ms);
  EXPECT_EQ(view.maximize_requests(), before + 1);
}

TEST_F(LiveViewOnFakeAgentsTest, RestartAndShutdownGoToTheMainWindowsConfirmation) {
  fake_room(1);
  LiveView& view = open(records[0]);
  view.restart_button().call({"invoke"});
  view.shutdown_button().call({"invoke"});
  EXPECT_EQ(commands.calls, (std::vector<std::pair<std::string, std::string>>{{records[0].key().text(), "restart"},
                                                                              {records[0].key().text(), "shutdown"}}));
  // The question and the result belong to the view, which may cover the
  // main window.
  EXPECT_EQ(commands.owners, (std::vector<std::string>{view.window().path(), view.window().path()}));
}

}  // namespace
}  // namespace deskmora::testing
