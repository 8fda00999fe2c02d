// What the student sees and can do on the test's X server: the lock takes
// every key and click until it is lifted (by unlock or by its time), the
// consent question is answered by a click on its button or taken away when
// the console gives up, and the session mark's button ends the session.
#include <gtest/gtest.h>

#include "agent/x11/student_windows.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>

#include "x11_test_desktop.h"

namespace agent::x11 {
namespace {

class StudentWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Display* d = desktop_.display();
    behind_ = desktop_.fill(100, 100, 600, 400, 0x406080);
    XSelectInput(d, behind_, KeyPressMask | ButtonPressMask);
    XSetInputFocus(d, behind_, RevertToParent, CurrentTime);
    XSync(d, False);
  }

  // Waits (up to 5 s) until `condition` holds.
  static bool eventually(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < give_up) {
      if (condition()) return true;
      std::this_thread::yield();
    }
    return condition();
  }

  // Types "a" and clicks inside the window behind, as the student would.
  void student_types_and_clicks() {
    Display* d = desktop_.display();
    XTestFakeMotionEvent(d, -1, 300, 300, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    const KeyCode a = XKeysymToKeycode(d, XK_a);
    XTestFakeKeyEvent(d, a, True, CurrentTime);
    XTestFakeKeyEvent(d, a, False, CurrentTime);
    XSync(d, False);
  }

  // The key presses and clicks the window behind got, after a round trip
  // that has everything sent before it delivered.
  std::pair<int, int> received() {
    Display* d = desktop_.display();
    XSync(d, False);
    int keys = 0, clicks = 0;
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.xany.window != behind_) continue;
      keys += e.type == KeyPress;
      clicks += e.type == ButtonPress;
    }
    return {keys, clicks};
  }

  // Presses the first button of our panel at the top of the stack whose
  // buttons are laid out as `count` across its bottom.
  bool press_panel_button(int which, int count) {
    Display* d = desktop_.display();
    XWindowAttributes a{};
    if (desktop_.top_window_named("Deskmora", a) == 0) return false;
    // Buttons of at least 110 px, 12 px apart, centred; 40 px high, 16 px
    // above the bottom edge.
    const int x = a.x + a.width / 2 + (count == 1 ? 0 : which == 0 ? -40 : 40);
    const int y = a.y + a.height - 16 - 20;
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    return true;
  }

  testing::TestDesktop desktop_;
  Window behind_ = 0;
  std::atomic<double> now_{100};
  std::vector<Monitor> monitors_{{0, 0, 800, 1000}, {800, 0, 800, 1000}};
  std::mutex carried_lock_;
  std::vector<PowerCommand> carried_out_;
  StudentWindows windows_{"", [this] { return monitors_; },
                          [this](PowerCommand c) {
                            std::lock_guard<std::mutex> hold(carried_lock_);
                            carried_out_.push_back(c);
                          },
                          [this] { return now_.load(); }};
  std::vector<PowerCommand> carried_out() {
    std::lock_guard<std::mutex> hold(carried_lock_);
    return carried_out_;
  }
  // Whether `w` is the top-most window on the screen.
  bool on_top(Window w) {
    Display* d = desktop_.display();
    Window root_return, parent;
    Window* children = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n);
    const bool top = n > 0 && children[n - 1] == w;
    if (children != nullptr) XFree(children);
    return top;
  }
};

TEST_F(StudentWindowsTest, NeitherKeysNorClicksReachAWindowBehindTheLockUntilItIsLifted) {
  student_types_and_clicks();
  EXPECT_EQ(received(), std::make_pair(1, 1)) << "the window behind must take input before the lock";
  windows_.screen().lock("ครูล็อกหน้าจอชั่วคราว", 300);
  ASSERT_TRUE(eventually([&] { return windows_.locked_and_grabbed(); }));
  student_types_and_clicks();
  EXPECT_EQ(received(), std::make_pair(0, 0));
  windows_.screen().unlock();
  ASSERT_TRUE(eventually([&] { return !windows_.locked_and_grabbed(); }));
  XSetInputFocus(desktop_.display(), behind_, RevertToParent, CurrentTime);
  student_types_and_clicks();
  EXPECT_EQ(received(), std::make_pair(1, 1));
}

TEST_F(StudentWindowsTest, TheLockLiftsItselfWhenItsDurationEnds) {
  windows_.screen().lock("พัก", 30);
  ASSERT_TRUE(eventually([&] { return windows_.locked_and_grabbed(); }));
  now_ = 129.5;
  EXPECT_TRUE(windows_.locked_and_grabbed());
  now_ = 130;
  EXPECT_TRUE(eventually([&] { return !windows_.locked_and_grabbed(); }));
}

TEST_F(StudentWindowsTest, TheLockStaysOverAWindowThatAppearsLater) {
  windows_.screen().lock("พัก", 300);
  ASSERT_TRUE(eventually([&] { return windows_.locked_and_grabbed(); }));
  Window late = desktop_.fill(200, 200, 300, 300, 0xff0000);
  XSelectInput(desktop_.display(), late, ButtonPressMask);
  // The lock goes back on top: a click there reaches the lock, not the newcomer.
  Display* d = desktop_.display();
  ASSERT_TRUE(eventually([&] {
    Window root_return, parent;
    Window* children = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n);
    bool late_on_top = n > 0 && children[n - 1] == late;
    if (children != nullptr) XFree(children);
    return !late_on_top;
  }));
}

struct ConsentCase {
  const char* description;
  int button;  // 0 อนุญาต, 1 ไม่อนุญาต
  ConsentAnswer answer;
};

class StudentConsent : public StudentWindowsTest, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(StudentConsent, TheStudentsClickIsTheAnswerAndTheQuestionGoes) {
  auto answer = std::async(std::launch::async, [&] {
    return windows_.screen().ask_consent("Deskmora v1.0.4", 1e9, [] { return false; });
  });
  ASSERT_TRUE(eventually([&] { return windows_.screen().panels_shown() == 1; }));
  // Drawn and stacked by the windows' thread first.
  ASSERT_TRUE(eventually([&] { return press_panel_button(GetParam().button, 2); }));
  EXPECT_EQ(answer.get(), GetParam().answer);
  EXPECT_TRUE(eventually([&] { return windows_.screen().panels_shown() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Clicks, StudentConsent,
                         ::testing::Values(ConsentCase{"Allow", 0, ConsentAnswer::granted},
                                           ConsentCase{"Refuse", 1, ConsentAnswer::denied}),
                         [](const auto& row_info) { return std::string(row_info.param.description); });

TEST_F(StudentWindowsTest, AQuestionTheConsoleGaveUpIsTakenAway) {
  std::atomic<bool> gave_up{false};
  auto answer = std::async(std::launch::async, [&] {
    return windows_.screen().ask_consent("Deskmora v1.0.4", 1e9, [&] { return gave_up.load(); });
  });
  ASSERT_TRUE(eventually([&] { return windows_.screen().panels_shown() == 1; }));
  gave_up = true;
  EXPECT_EQ(answer.get(), ConsentAnswer::withdrawn);
  EXPECT_TRUE(eventually([&] { return windows_.screen().panels_shown() == 0; }));
}

TEST_F(StudentWindowsTest, AQuestionLeftUnansweredClosesAtItsDeadline) {
  auto answer = std::async(std::launch::async, [&] {
    return windows_.screen().ask_consent("Deskmora v1.0.4", 150, [] { return false; });
  });
  ASSERT_TRUE(eventually([&] { return windows_.screen().panels_shown() == 1; }));
  now_ = 150;
  EXPECT_EQ(answer.get(), ConsentAnswer::closed);
}

TEST_F(StudentWindowsTest, TheMessageStaysOverAWindowThatAppearsLater) {
  windows_.screen().show_message("สวัสดีนักเรียน");
  ASSERT_TRUE(eventually([&] { return windows_.screen().panels_shown() == 1; }));
  Window late = desktop_.fill(0, 0, 1600, 1000, 0xff0000);
  EXPECT_TRUE(eventually([&] { return !on_top(late); }));
}

TEST_F(StudentWindowsTest, APowerCommandRunsOnceWhenItsFifteenSecondsHaveCountedDown) {
  windows_.screen().warn_power(PowerCommand::shutdown);
  ASSERT_TRUE(eventually([&] { return windows_.screen().panels_shown() == 1; }));
  now_ = 100 + POWER_WARNING_SECONDS - 0.5;
  // Two questions: the loop has then checked its timers at this time once.
  windows_.screen().panels_shown();
  windows_.screen().panels_shown();
  EXPECT_TRUE(carried_out().empty());
  now_ = 100 + POWER_WARNING_SECONDS;
  ASSERT_TRUE(eventually([&] { return !carried_out().empty(); }));
  EXPECT_EQ(carried_out(), std::vector<PowerCommand>{PowerCommand::shutdown});
  EXPECT_EQ(windows_.screen().panels_shown(), 0);
  now_ = 200;
  windows_.screen().panels_shown();
  windows_.screen().panels_shown();
  EXPECT_EQ(carried_out().size(), 1u);
}

TEST_F(StudentWindowsTest, TheSessionMarksButtonEndsTheSession) {
  std::atomic<int> ended{0};
  windows_.screen().show_session_mark("Deskmora v1.0.4", [&] { ++ended; });
  ASSERT_TRUE(eventually([&] { return windows_.screen().panels_shown() == 1; }));
  // A click that comes before the mark takes input is lost, so the student
  // clicks again now and then until the session has ended, never faster
  // than the mark can answer.
  auto last_click = std::chrono::steady_clock::time_point{};
  ASSERT_TRUE(eventually([&] {
    if (ended == 0 && std::chrono::steady_clock::now() - last_click > std::chrono::milliseconds(200)) {
      if (press_panel_button(0, 1)) last_click = std::chrono::steady_clock::now();
    }
    return ended >= 1;
  }));
  windows_.screen().hide_session_mark();
  EXPECT_TRUE(eventually([&] { return windows_.screen().panels_shown() == 0; }));
}

}  // namespace
}  // namespace agent::x11
