// The real console (build/deskmora) against the real deskmora-agent on one
// Xvfb desktop that shows a known picture: the agent is found, its card
// names it and shows the desktop's colours, the console's own buttons
// (message, lock, unlock, restart, through their prompts and boxes) reach
// the student's desktop, and the live view shows it and, once the student
// has allowed control, types into the student's own program.
#include <gtest/gtest.h>

#include "e2e/monitoring/console_process.h"

#include <X11/Xutil.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "agent/x11/x11_test_desktop.h"
#include "agent_process.h"
#include "console/network/agent_client.h"
#include "support/test_ports.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned long RED = 0xd02020, GREEN = 0x20b040, BLUE = 0x2040d0, YELLOW = 0xe0d020;
constexpr int DISCOVERY_PORT = deskmora::testing::test_port(1121);
constexpr int BUTTONS_DISCOVERY_PORT = deskmora::testing::test_port(1123);
constexpr int QUIET_DISCOVERY_PORT = deskmora::testing::test_port(1125);
constexpr int CONTROL_DISCOVERY_PORT = deskmora::testing::test_port(1127);

class ConsoleAgentTest : public e2e::ConsoleProcessTest {};

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto give_up = e2e::Clock::now() + limit;
  while (e2e::Clock::now() < give_up) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// The teacher at the console, through its widgets over send.
class Teacher {
 public:
  explicit Teacher(e2e::ConsoleWatcher& watcher) : watcher_(watcher) {}
  // Presses the command bar's button labelled `text`; its dialogs hold the
  // press, so it is sent without waiting.
  bool press(const std::string& text) {
    const std::string find =
        "proc ::find_button {w text} { foreach c [winfo children $w] {"
        " if {[winfo class $c] in {Button TButton} && [$c cget -text] eq $text} { return $c };"
        " set r [::find_button $c $text]; if {$r ne {}} { return $r } }; return {} }";
    if (!watcher_.run(find)) return false;
    std::optional<std::string> button = watcher_.run("::find_button . {" + text + "}");
    return button && !button->empty() && watcher_.run_async(*button + " invoke");
  }
  // Answers the text prompt with `text` (nothing: as prefilled).
  bool answer_prompt(const std::optional<std::string>& text) {
    const std::string prompt = ".deskmora_text_prompt";
    if (!eventually([&] { return watcher_.run("winfo ismapped " + prompt) == "1"; })) return false;
    if (text) watcher_.run(prompt + ".entry delete 0 end; " + prompt + ".entry insert 0 {" + *text + "}");
    return watcher_.run_async(prompt + ".ok invoke");
  }
  // Presses `button` (ok, yes, no) of the message box once it is up.
  bool answer_box(const std::string& button) {
    const std::string box = ".__tk__messagebox";
    if (!eventually([&] { return watcher_.run("winfo exists " + box + "." + button) == "1" &&
                                 watcher_.run("winfo ismapped " + box) == "1"; })) {
      return false;
    }
    const bool sent = watcher_.run_async(box + "." + button + " invoke");
    eventually([&] { return watcher_.run("winfo exists " + box) == "0"; }, 3s);
    return sent;
  }

 private:
  e2e::ConsoleWatcher& watcher_;
};

// "r g b" of the photo shown on the card of `computer` at a fraction of its
// size, or nothing while it shows none.
std::optional<std::array<int, 3>> card_pixel(e2e::ConsoleWatcher& watcher, const std::string& computer, double fx,
                                             double fy) {
  std::ostringstream script;
  script << "foreach c [winfo children .cards.view.content] {\n"
            "  if {![winfo exists $c.meta] || [string first {" << computer << "} [$c.meta cget -text]] != 0} continue\n"
            "  if {[$c.picture cget -compound] ne \"none\"} { return {} }\n"
            "  set img [$c.picture cget -image]\n"
            "  return [$img get [expr {int([image width $img] * " << fx << ")}] [expr {int([image height $img] * "
         << fy << ")}]]\n"
            "}\n"
            "return {}\n";
  std::optional<std::string> reply = watcher.run(script.str());
  if (!reply || reply->empty()) return std::nullopt;
  std::istringstream in(*reply);
  std::array<int, 3> rgb{};
  in >> rgb[0] >> rgb[1] >> rgb[2];
  if (!in) return std::nullopt;
  return rgb;
}

bool near(const std::array<int, 3>& got, unsigned long want) {
  const int r = static_cast<int>((want >> 16) & 255), g = static_cast<int>((want >> 8) & 255),
            b = static_cast<int>(want & 255);
  return std::abs(got[0] - r) + std::abs(got[1] - g) + std::abs(got[2] - b) <= 40;
}

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The viewable top-level windows named `name`, topmost last. Another
// client's window may go while it is looked at: that error is no matter.
std::vector<Window> named_windows(Display* d, const std::string& name) {
  XSync(d, False);
  const XErrorHandler before = XSetErrorHandler(ignore_x_error);
  Window root_return, parent;
  Window* children = nullptr;
  unsigned n = 0;
  XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &n);
  std::vector<Window> found;
  for (unsigned i = 0; i < n; ++i) {
    char* window_name = nullptr;
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && XFetchName(d, children[i], &window_name) && window_name == name) {
      found.push_back(children[i]);
    }
    if (window_name != nullptr) XFree(window_name);
  }
  if (children != nullptr) XFree(children);
  XSync(d, False);
  XSetErrorHandler(before);
  return found;
}

// The student's own program: a Tk entry that has the keyboard, whose text
// is written to `out` at each change.
std::string student_entry_script(const std::string& out) {
  return "wm title . student-entry\n"
         "wm geometry . 420x60+1120+80\n"
         "entry .e -textvariable ::typed -font {TkDefaultFont 16}\n"
         "pack .e -fill x\n"
         "focus .e\n"
         "trace add variable ::typed write {apply {args {\n"
         "  set f [open {" + out + "} w]; fconfigure $f -encoding utf-8\n"
         "  puts -nonewline $f $::typed; close $f }}}\n";
}

// The teacher's presses open dialogs that wait in their own event loop; the
// test's next look at the console must still be answered, even when the
// console reads the press and the look together (a busy console, few cores).
TEST_F(ConsoleAgentTest, ALookRightAfterAPressThatWaitsForAnAnswerIsAnswered) {
  const std::string data_root = prepare_data(agent_e2e::key_hash("a press that waits"), QUIET_DISCOVERY_PORT);
  e2e::ConsoleWatcher watcher;
  e2e::Child console({e2e::console_binary()}, data_root, (work_ / "console.err").string(), {e2e::ALLOW_SEND});
  ASSERT_GT(console.pid(), 0);
  watcher.watch(console.pid());
  ASSERT_TRUE(eventually([&] { return watcher.run("set ::pressed 0") == "0"; }, 15s));
  // The console busy for a moment, so the two requests below arrive in one.
  ASSERT_TRUE(watcher.run_async("after 500"));
  // A press whose dialog waits until it is answered, and the look that
  // answers it.
  ASSERT_TRUE(watcher.run_async("tkwait variable ::pressed"));
  EXPECT_EQ(watcher.run("set ::pressed 1"), "1");
}

TEST_F(ConsoleAgentTest, TheCardOfTheRealAgentShowsTheStudentsDesktop) {
  agent::x11::testing::TestDesktop desktop;
  const int w = desktop.width(), h = desktop.height();
  desktop.fill(0, 0, w / 2, h / 2, RED);
  desktop.fill(w / 2, 0, w - w / 2, h / 2, GREEN);
  desktop.fill(0, h / 2, w / 2, h - h / 2, BLUE);
  desktop.fill(w / 2, h / 2, w - w / 2, h - h / 2, YELLOW);
  const std::string hash = agent_e2e::key_hash("console and real agent");
  agent_e2e::AgentProcess agent(hash, DISCOVERY_PORT + 1, DISCOVERY_PORT);
  const std::string data_root = prepare_data(hash, DISCOVERY_PORT);

  e2e::ConsoleWatcher watcher;
  e2e::Child console({e2e::console_binary()}, data_root, (work_ / "console.err").string(), {e2e::ALLOW_SEND});
  ASSERT_GT(console.pid(), 0);
  watcher.watch(console.pid());
  // The console's own window sits at the top left of the same screen; the
  // bottom right of the desktop stays the agent's known picture.
  std::optional<std::array<int, 3>> pixel;
  const auto started = e2e::Clock::now();
  while (e2e::Clock::now() - started < 15s && !(pixel && near(*pixel, YELLOW))) {
    std::this_thread::sleep_for(200ms);
    pixel = card_pixel(watcher, "LAB-X11", 0.9, 0.9);
  }
  ASSERT_TRUE(pixel) << e2e::read_file(work_ / "console.err");
  EXPECT_TRUE(near(*pixel, YELLOW)) << (*pixel)[0] << " " << (*pixel)[1] << " " << (*pixel)[2];
  std::optional<e2e::ConsoleView> view = watcher.look();
  ASSERT_TRUE(view);
  ASSERT_EQ(view->cards.size(), 1u);
  EXPECT_EQ(view->cards[0].meta.rfind("LAB-X11", 0), 0u) << view->cards[0].meta;
}

TEST_F(ConsoleAgentTest, TheConsolesButtonsMessageLockUnlockAndRestartTheStudentsComputer) {
  agent::x11::testing::TestDesktop desktop;
  Display* d = desktop.display();
  // The student's window, below the console's at the bottom right.
  Window behind = desktop.fill(900, 600, 600, 300, 0x406080);
  XSelectInput(d, behind, KeyPressMask);
  XSync(d, False);
  const std::string hash = agent_e2e::key_hash("console buttons and real agent");
  agent_e2e::AgentProcess agent(hash, BUTTONS_DISCOVERY_PORT + 1, BUTTONS_DISCOVERY_PORT);
  const deskmora::DeviceRecord record = agent.record();
  const std::string data_root = prepare_data(hash, BUTTONS_DISCOVERY_PORT);
  e2e::ConsoleWatcher watcher;
  e2e::Child console({e2e::console_binary()}, data_root, (work_ / "console.err").string(), {e2e::ALLOW_SEND});
  ASSERT_GT(console.pid(), 0);
  watcher.watch(console.pid());
  ASSERT_TRUE(eventually([&] {
    std::optional<e2e::ConsoleView> view = watcher.look();
    return view && view->cards.size() == 1;
  }, 15s)) << e2e::read_file(work_ / "console.err");
  Teacher teacher(watcher);
  auto status = [&] { return deskmora::fetch_status(record, hash); };
  // Keys typed by the student (xdotool) into the window behind: how many came.
  auto student_types = [&] {
    XSetInputFocus(d, behind, RevertToParent, CurrentTime);
    XSync(d, False);
    EXPECT_EQ(agent_e2e::AgentProcess::run({"xdotool", "type", "xyz"}), 0);
    XSync(d, False);
    int keys = 0;
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      keys += e.type == KeyPress && e.xany.window == behind;
    }
    return keys;
  };

  ASSERT_TRUE(teacher.press("ส่งข้อความ"));
  ASSERT_TRUE(teacher.answer_prompt("สวัสดีนักเรียน"));
  ASSERT_TRUE(teacher.answer_box("ok"));
  EXPECT_EQ(status().find("last_message")->as_string(), "สวัสดีนักเรียน");

  ASSERT_TRUE(teacher.press("ล็อกจอ"));
  ASSERT_TRUE(teacher.answer_prompt(std::nullopt));
  ASSERT_TRUE(teacher.answer_box("yes"));
  ASSERT_TRUE(teacher.answer_box("ok"));
  EXPECT_TRUE(status().find("locked")->as_boolean());
  ASSERT_TRUE(eventually([&] {
    const int grab = XGrabKeyboard(d, behind, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (grab == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    return grab == AlreadyGrabbed;
  }));
  EXPECT_EQ(student_types(), 0);

  ASSERT_TRUE(teacher.press("ปลดล็อก"));
  ASSERT_TRUE(teacher.answer_box("ok"));
  EXPECT_FALSE(status().find("locked")->as_boolean());
  ASSERT_TRUE(eventually([&] {
    const int grab = XGrabKeyboard(d, behind, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (grab == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    return grab == GrabSuccess;
  }));
  EXPECT_EQ(student_types(), 3);

  ASSERT_TRUE(teacher.press("รีสตาร์ต"));
  ASSERT_TRUE(teacher.answer_box("yes"));
  ASSERT_TRUE(teacher.answer_box("ok"));
  EXPECT_EQ(status().find("pending_power")->as_string(), "restart");
  EXPECT_TRUE(eventually([&] { return agent.power_written() == "restart\n"; }, 20s));
}


TEST_F(ConsoleAgentTest, TheLiveViewShowsTheDesktopAndTheTeachersTypingReachesTheStudentsEntry) {
  agent::x11::testing::TestDesktop desktop;
  Display* d = desktop.display();
  desktop.fill(1000, 600, 600, 400, YELLOW);
  // The student's layout has Thai on a key of its own, as a Thai layout
  // would; given back empty at the end.
  int low = 0, high = 0, per_code = 0;
  XDisplayKeycodes(d, &low, &high);
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &per_code);
  int thai_key = 0;
  for (int code = high; code >= low && thai_key == 0; --code) {
    bool empty = true;
    for (int i = 0; i < per_code; ++i) empty = empty && map[(code - low) * per_code + i] == NoSymbol;
    if (empty) thai_key = code;
  }
  XFree(map);
  ASSERT_NE(thai_key, 0);
  KeySym ko_kai[2] = {0x1000e01, 0x1000e01};
  XChangeKeyboardMapping(d, thai_key, 2, ko_kai, 1);
  XSync(d, False);
  struct GiveBack {
    Display* d;
    int code;
    ~GiveBack() {
      KeySym none[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(d, code, 2, none, 1);
      XSync(d, False);
    }
  } give_back{d, thai_key};

  const std::string typed_file = (work_ / "typed.txt").string();
  const std::string script = (work_ / "student.tcl").string();
  std::ofstream(script) << student_entry_script(typed_file);
  struct Program {
    pid_t pid;
    ~Program() { agent_e2e::AgentProcess::stop(pid); }
  } student{agent_e2e::AgentProcess::spawn({"/usr/bin/wish", script}, (work_ / "wish.err").string())};
  ASSERT_TRUE(eventually([&] { return named_windows(d, "student-entry").size() == 1; }));

  const std::string hash = agent_e2e::key_hash("live view and remote control");
  agent_e2e::AgentProcess agent(hash, CONTROL_DISCOVERY_PORT + 1, CONTROL_DISCOVERY_PORT);
  const std::string data_root = prepare_data(hash, CONTROL_DISCOVERY_PORT);
  e2e::ConsoleWatcher watcher;
  // The live view draws through its photo here, whose pixels the test reads
  // over Tk's send (its shared-memory window is read back in the window's
  // own tests).
  e2e::Child console({e2e::console_binary()}, data_root, (work_ / "console.err").string(),
                     {e2e::ALLOW_SEND, "DESKMORA_NO_XSHM=1"});
  ASSERT_GT(console.pid(), 0);
  watcher.watch(console.pid());
  ASSERT_TRUE(eventually([&] {
    std::optional<e2e::ConsoleView> view = watcher.look();
    return view && view->cards.size() == 1;
  }, 15s)) << e2e::read_file(work_ / "console.err");

  // The live view from the card: it shows the student's desktop.
  ASSERT_TRUE(watcher.run_async(
      "[lindex [lsearch -all -inline [winfo children .cards.view.content] *.content.card*] 0].buttons.live invoke"));
  std::string live;
  ASSERT_TRUE(eventually([&] {
    live = watcher.run("lindex [lsearch -all -inline [winfo children .] .liveview*] 0").value_or("");
    return !live.empty();
  }));
  std::optional<std::array<int, 3>> pixel;
  ASSERT_TRUE(eventually([&] {
    std::optional<std::string> rgb = watcher.run(
        "set i [" + live + ".image cget -image]; if {$i eq {}} { return {} };"
        "$i get [expr {int([image width $i] * 0.9)}] [expr {int([image height $i] * 0.9)}]");
    if (!rgb || rgb->empty()) return false;
    std::istringstream in(*rgb);
    std::array<int, 3> got{};
    in >> got[0] >> got[1] >> got[2];
    pixel = got;
    return in && near(got, YELLOW);
  }, 20s)) << (pixel ? std::to_string((*pixel)[0]) + " " + std::to_string((*pixel)[1]) + " " +
                           std::to_string((*pixel)[2])
                     : std::string("no picture"));

  // The teacher asks for control; the student clicks "อนุญาต" on the
  // consent question (its first button).
  ASSERT_TRUE(watcher.run_async(live + ".header.request invoke"));
  std::vector<Window> question;
  ASSERT_TRUE(eventually([&] { return (question = named_windows(d, "Deskmora")).size() == 1; }));
  XWindowAttributes a{};
  XGetWindowAttributes(d, question[0], &a);
  EXPECT_EQ(agent_e2e::AgentProcess::run({"xdotool", "mousemove", std::to_string(a.x + a.width / 2 - 40),
                                          std::to_string(a.y + a.height - 36), "click", "1"}),
            0);
  // The console in control; the student's screen shows the mark of it.
  ASSERT_TRUE(eventually([&] { return watcher.run("winfo ismapped " + live + ".options.stop") == "1"; }, 15s))
      << e2e::read_file(work_ / "console.err");
  EXPECT_TRUE(eventually([&] { return named_windows(d, "Deskmora").size() == 1; }));

  // The student's entry has the keyboard; the teacher types Latin and Thai
  // into the live view.
  const std::vector<Window> entry = named_windows(d, "student-entry");
  ASSERT_EQ(entry.size(), 1u);
  XSetInputFocus(d, entry[0], RevertToParent, CurrentTime);
  XSync(d, False);
  for (const char* keysym : {"a", "B", "U0E01"}) {
    ASSERT_TRUE(watcher.run("event generate " + live + ".image <KeyPress> -keysym " + keysym + "; event generate " +
                            live + ".image <KeyRelease> -keysym " + keysym));
  }
  EXPECT_TRUE(eventually([&] { return e2e::read_file(typed_file) == "aBก"; }, 10s)) << e2e::read_file(typed_file);

  // The teacher stops: the mark goes.
  ASSERT_TRUE(watcher.run_async(live + ".options.stop invoke"));
  EXPECT_TRUE(eventually([&] { return named_windows(d, "Deskmora").empty(); }, 10s));
}

}  // namespace
