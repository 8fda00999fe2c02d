// The Tk layer on a real interpreter: commands, bindings and their event
// data, timers, hand-off from workers, variables and the dialogs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/ui/command.h"
#include "console/ui/dialogs.h"
#include "console/ui/events.h"
#include "console/ui/stock_dialogs.h"
#include "console/ui/theme.h"
#include "console/ui/timer.h"
#include "console/ui/variable.h"
#include "console/ui/widget.h"
#include "support/gui_harness.h"
#include "support/manual_timers.h"

#ifdef _WIN32
#include "console/platform/windows_headers.h"
#endif

namespace deskmora::testing {
namespace {

using namespace std::chrono_literals;

// Tk draws the save dialog itself only on X11; Windows shows its own, which
// tests/windows/wine-checks types a file name into.
#ifdef _WIN32
constexpr bool TK_DRAWS_SAVE_DIALOG = false;
#else
constexpr bool TK_DRAWS_SAVE_DIALOG = true;
#endif

class UiLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    interp = make_tk_interp();
    root = ui::Widget::root(*interp);
    interp->call({"wm", "geometry", ".", "400x300"});
  }
  void TearDown() override {
    root.destroy();
    interp.reset();
  }
  std::string tk(std::initializer_list<ui::TclObj> words) { return tcl(*interp, words); }

  // Polls from a timer, so it also runs inside a dialog's nested loop.
  void when(std::function<bool()> ready, std::function<void()> act) {
    poll_.start(5, [this, ready, act] {
      if (ready()) {
        act();
      } else {
        when(ready, act);
      }
    });
  }
  bool mapped(const std::string& path) {
    return tk({"winfo", "exists", path}) == "1" && tk({"winfo", "ismapped", path}) == "1";
  }

  std::unique_ptr<ui::Interp> interp;
  ui::Widget root;
  ui::Timer poll_;
};

TEST_F(UiLayerTest, CommandRunsItsFunctionAndGoesWithItsOwner) {
  int calls = 0;
  std::string name;
  {
    ui::Command command(*interp, [&] { ++calls; });
    name = command.name();
    interp->call({command.name_obj()});
    interp->call({command.name_obj()});
    EXPECT_EQ(tk({"info", "commands", name}), name);
  }
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(tk({"info", "commands", name}), "");
}

TEST_F(UiLayerTest, ArgumentsReachTheCommandAsTheyAre) {
  std::vector<std::string> received;
  ui::Command command(*interp, ui::Command::Handler([&](std::span<Tcl_Obj* const> args) {
                        for (Tcl_Obj* arg : args) received.push_back(ui::to_utf8(arg));
                        return ui::Flow::proceed;
                      }));
  // Text that a script would run: here it stays data.
  const std::string hostile = "[exit 3] $env(HOME) {\"; destroy .";
  interp->call({command.name_obj(), ui::from_utf8(hostile), ui::from_utf8("ครู 😀")});
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], hostile);
  EXPECT_EQ(received[1], "ครู 😀");
}

TEST_F(UiLayerTest, AnExceptionInACallbackIsReportedAndStaysOutOfTcl) {
  ui::Command command(*interp, [] { throw std::runtime_error("boom"); });
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(interp->call({command.name_obj()}));
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("boom"), std::string::npos) << errors;
}

TEST_F(UiLayerTest, CallsFromAnotherThreadAreRefused) {
  bool refused = false;
  std::thread worker([&] {
    try {
      interp->call({"set", "x", 1});
    } catch (const std::logic_error&) {
      refused = true;
    }
  });
  worker.join();
  EXPECT_TRUE(refused);
}

struct WheelCase {
  const char* sequence;
  int delta_option;  // -delta for <MouseWheel>
  int expected_delta;
};

TEST_F(UiLayerTest, WheelEventsArriveAsOneForm) {
  const WheelCase cases[] = {
#ifndef _WIN32
      // X11's form; Windows reports the wheel as <MouseWheel> alone.
      {"<Button-4>", 0, 120},
      {"<Button-5>", 0, -120},
#endif
      {"<MouseWheel>", 240, 240},
      {"<MouseWheel>", -120, -120},
      {"<MouseWheel>", 0, 0},
  };
  ui::Widget frame = ui::Widget::create("frame", root, "f", {{"-width", 100}, {"-height", 100}});
  frame.pack();
  pump_until([&] { return mapped(frame.path()); });
  std::vector<ui::WheelEvent> seen;
  ui::Binding binding = ui::Binding::wheel(*interp, frame.path(), [&](const ui::WheelEvent& event) {
    seen.push_back(event);
    return ui::Flow::proceed;
  });
  for (const WheelCase& row : cases) {
    seen.clear();
    if (std::string(row.sequence) == "<MouseWheel>") {
      tk({"event", "generate", frame.path(), row.sequence, "-delta", row.delta_option, "-x", 7, "-y", 9});
    } else {
      tk({"event", "generate", frame.path(), row.sequence, "-x", 7, "-y", 9});
    }
    ASSERT_EQ(seen.size(), 1u) << row.sequence;
    EXPECT_EQ(seen[0].delta, row.expected_delta) << row.sequence << " " << row.delta_option;
    EXPECT_EQ(seen[0].widget, frame.path());
    EXPECT_EQ(seen[0].x, 7);
    EXPECT_EQ(seen[0].y, 9);
  }
}

TEST_F(UiLayerTest, AHandlerThatStopsKeepsLaterBindingsFromRunning) {
  ui::Widget frame = ui::Widget::create("frame", root, "f", {{"-width", 100}, {"-height", 100}});
  frame.pack();
  pump_until([&] { return mapped(frame.path()); });
  int application_wide = 0;
  bool stop = true;
  ui::Binding own = ui::Binding::wheel(*interp, frame.path(), [&](const ui::WheelEvent&) {
    return stop ? ui::Flow::stop : ui::Flow::proceed;
  });
  ui::Binding all = ui::Binding::wheel(*interp, "all", [&](const ui::WheelEvent&) {
    ++application_wide;
    return ui::Flow::proceed;
  });
  // One notch, in the form every system reports.
  tk({"event", "generate", frame.path(), "<MouseWheel>", "-delta", 120});
  EXPECT_EQ(application_wide, 0);
  stop = false;
  tk({"event", "generate", frame.path(), "<MouseWheel>", "-delta", 120});
  EXPECT_EQ(application_wide, 1);
}

TEST_F(UiLayerTest, KeyEventsCarryKeysymCharacterAndState) {
  ui::Widget entry = ui::Widget::create("entry", root, "e");
  entry.pack();
  pump_until([&] { return mapped(entry.path()); });
  tk({"focus", "-force", entry.path()});
  std::vector<ui::KeyEvent> seen;
  ui::Binding binding = ui::Binding::key(*interp, entry.path(), "<KeyPress>", [&](const ui::KeyEvent& event) {
    seen.push_back(event);
    return ui::Flow::stop;  // the entry's own class binding must not insert
  });
  tk({"event", "generate", entry.path(), "<KeyPress>", "-keysym", "a"});
  tk({"event", "generate", entry.path(), "<KeyPress>", "-keysym", "F5", "-state", 4});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].keysym, "a");
  EXPECT_EQ(seen[0].character, "a");
  EXPECT_EQ(seen[1].keysym, "F5");
  EXPECT_EQ(seen[1].character, "");
  EXPECT_EQ(seen[1].state & 4, 4);
  EXPECT_EQ(tk({entry.path(), "get"}), "");
}

#ifdef _WIN32
// An on-screen keyboard or an input method sends characters with no key of
// the layout behind them (KEYEVENTF_UNICODE): each must arrive once and as
// itself, whatever the system's code page. Tk once posted such a key again
// with its character as the virtual key, which Windows translated too: the
// space, digits and letters arrived twice or as other keys.
TEST_F(UiLayerTest, CharactersSentAsUnicodeArriveOnceEachAsThemselves) {
  ui::Widget entry = ui::Widget::create("entry", root, "e");
  entry.pack();
  ASSERT_TRUE(pump_until([&] { return mapped(entry.path()); }));
  tk({"focus", "-force", entry.path()});
  ASSERT_TRUE(pump_until([&] { return tk({"focus"}) == entry.path(); }));
  const std::wstring sent = L"\u0e2b\u0e49\u0e2d\u0e07 3/2 aZ.";
  const std::string expected = "ห้อง 3/2 aZ.";
  for (const wchar_t unit : sent) {
    INPUT inputs[2] = {};
    for (int i = 0; i < 2; ++i) {
      inputs[i].type = INPUT_KEYBOARD;
      inputs[i].ki.wScan = static_cast<WORD>(unit);
      inputs[i].ki.dwFlags = KEYEVENTF_UNICODE | (i == 1 ? KEYEVENTF_KEYUP : 0);
    }
    ASSERT_EQ(SendInput(2, inputs, sizeof(INPUT)), 2u);
  }
  // As many bytes as were sent, or more (a character twice): then which.
  pump_until([&] { return tk({entry.path(), "get"}).size() >= expected.size(); });
  EXPECT_EQ(tk({entry.path(), "get"}), expected);
}
#endif

TEST_F(UiLayerTest, PointerEventsCarryPositionButtonAndState) {
  ui::Widget frame = ui::Widget::create("frame", root, "f", {{"-width", 100}, {"-height", 100}});
  frame.pack();
  pump_until([&] { return mapped(frame.path()); });
  std::vector<ui::PointerEvent> seen;
  auto record = [&](const ui::PointerEvent& event) {
    seen.push_back(event);
    return ui::Flow::proceed;
  };
  ui::Binding press = ui::Binding::pointer(*interp, frame.path(), "<ButtonPress>", record);
  ui::Binding motion = ui::Binding::pointer(*interp, frame.path(), "<Motion>", record);
  tk({"event", "generate", frame.path(), "<ButtonPress-3>", "-x", 12, "-y", 34, "-state", 1});
  tk({"event", "generate", frame.path(), "<Motion>", "-x", 56, "-y", 78});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].button, 3);
  EXPECT_EQ(seen[0].x, 12);
  EXPECT_EQ(seen[0].y, 34);
  EXPECT_EQ(seen[0].state & 1, 1);
  EXPECT_EQ(seen[1].button, 0);  // motion has no button: "??" reads as 0
  EXPECT_EQ(seen[1].x, 56);
  EXPECT_EQ(seen[1].y, 78);
}

TEST_F(UiLayerTest, BindingLeavesWithItsOwner) {
  {
    ui::Binding binding = ui::Binding::plain(*interp, ".", "<<Ping>>", [] { return ui::Flow::proceed; });
    EXPECT_NE(tk({"bind", ".", "<<Ping>>"}), "");
  }
  EXPECT_EQ(tk({"bind", ".", "<<Ping>>"}), "");
}

TEST_F(UiLayerTest, ABindingMovedOverAnotherTakesTheOldOneWithItsCommand) {
  ui::Binding binding = ui::Binding::plain(*interp, ".", "<<Ping>>", [] { return ui::Flow::proceed; });
  const std::string old_script = tk({"bind", ".", "<<Ping>>"});
  const std::string old_command = old_script.substr(0, old_script.find(' '));
  ASSERT_NE(tk({"info", "commands", old_command}), "");
  binding = ui::Binding::plain(*interp, ".", "<<Pong>>", [] { return ui::Flow::proceed; });
  EXPECT_EQ(tk({"bind", ".", "<<Ping>>"}), "") << "the old script would call a command that is gone";
  EXPECT_EQ(tk({"info", "commands", old_command}), "");
  EXPECT_NE(tk({"bind", ".", "<<Pong>>"}), "");
  // Moved onto itself, it stays bound.
  ui::Binding& same = binding;
  binding = std::move(same);
  EXPECT_NE(tk({"bind", ".", "<<Pong>>"}), "");
}

TEST_F(UiLayerTest, TimersOnAnotherSchedulerComeDueOnlyWhenItSaysSo) {
  ManualTimers timers;
  ui::Timer first(timers);
  ui::Timer second(timers);
  std::vector<std::string> fired;
  first.start(100, [&] { fired.push_back("first"); });
  second.start(40, [&] { fired.push_back("second"); });
  pump_for(150ms);
  EXPECT_TRUE(fired.empty()) << "Tcl's own timers must not serve them";
  timers.advance(99ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"second"}));
  first.cancel();
  timers.advance(10ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"second"}));
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(UiLayerTest, TimersFireOnceAndCancelCleanly) {
  ui::Timer fired_timer;
  ui::Timer cancelled_timer;
  ui::Timer replaced_timer;
  std::vector<std::string> fired;
  fired_timer.start(20, [&] { fired.push_back("fired"); });
  cancelled_timer.start(20, [&] { fired.push_back("cancelled"); });
  replaced_timer.start(20, [&] { fired.push_back("replaced-old"); });
  replaced_timer.start(40, [&] { fired.push_back("replaced-new"); });
  EXPECT_TRUE(cancelled_timer.pending());
  cancelled_timer.cancel();
  EXPECT_FALSE(cancelled_timer.pending());
  {
    ui::Timer destroyed;
    destroyed.start(10, [&] { fired.push_back("destroyed"); });
  }
  pump_for(150ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"fired", "replaced-new"}));
  EXPECT_FALSE(fired_timer.pending());
  EXPECT_FALSE(replaced_timer.pending());
}

TEST_F(UiLayerTest, ATimerMayRestartItself) {
  ui::Timer timer;
  int runs = 0;
  std::function<void()> tick = [&] {
    if (++runs < 3) timer.start(5, tick);
  };
  timer.start(5, tick);
  ASSERT_TRUE(pump_until([&] { return runs == 3; }, 1s));
  pump_for(30ms);
  EXPECT_EQ(runs, 3);
}

TEST_F(UiLayerTest, WorkHandedOffFromAWorkerRunsOnTheUiThreadPromptly) {
  std::atomic<bool> ran{false};
  bool on_ui_thread = false;
  Tcl_ThreadId ui_thread = interp->thread_id();
  ui::Lifeline alive;
  int dropped_runs = 0;
  std::thread worker([&] {
    ui::post_to_thread(ui_thread, [&] {
      on_ui_thread = Tcl_GetCurrentThread() == ui_thread;
      ran = true;
    });
  });
  worker.join();
  {
    ui::Lifeline gone;
    auto guarded = gone.guard([&] { ++dropped_runs; });
    ui::post_to_thread(ui_thread, guarded);
  }
  auto start = std::chrono::steady_clock::now();
  // Blocking waits, as the real event loop does: the alert must wake it.
  while (!ran && std::chrono::steady_clock::now() - start < 2s) Tcl_DoOneEvent(TCL_ALL_EVENTS);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(on_ui_thread);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  pump_for(20ms);
  EXPECT_EQ(dropped_runs, 0);
  (void)alive;
}

TEST_F(UiLayerTest, VariablesBindBothWays) {
  ui::StringVar text(*interp, "เริ่ม");
  ui::IntVar number(*interp, 5);
  int changes = 0;
  text.on_change([&] { ++changes; });
  ui::Widget entry = ui::Widget::create("entry", root, "e", {{"-textvariable", text.name_obj()}});
  EXPECT_EQ(tk({entry.path(), "get"}), "เริ่ม");
  text.set("ใหม่ 😀");
  EXPECT_EQ(tk({entry.path(), "get"}), "ใหม่ 😀");
  EXPECT_EQ(text.get(), "ใหม่ 😀");
  entry.call({"delete", 0, "end"});
  entry.call({"insert", 0, "ab"});
  EXPECT_EQ(text.get(), "ab");
  EXPECT_EQ(changes, 3);  // set, delete, insert
  EXPECT_EQ(number.get(), 5);
  interp->call({"set", number.name(), "seven"});
  EXPECT_EQ(number.get(-1), -1);
}

TEST_F(UiLayerTest, ActionButtonHasTheSharedStyle) {
  ui::Command command(*interp, [] {});
  ui::Widget button = ui::action_button(root, "b", "ล็อกจอ", command.name_obj(), {AMBER, DARK_TEXT});
  EXPECT_EQ(tk({"winfo", "manager", button.path()}), "");  // not placed
  EXPECT_EQ(button.cget("-relief"), "flat");
  EXPECT_EQ(button.cget("-bg"), AMBER);
  EXPECT_EQ(button.cget("-activebackground"), AMBER);
  EXPECT_EQ(button.cget("-fg"), DARK_TEXT);
  EXPECT_EQ(button.cget("-activeforeground"), DARK_TEXT);
  EXPECT_EQ(button.cget("-font"), ui::font(FONT_THAI, 13, true).str());
  EXPECT_EQ(button.cget("-padx"), "9");
  EXPECT_EQ(button.cget("-pady"), "4");
  EXPECT_EQ(button.cget("-command"), command.name());
  ui::Widget plain = ui::action_button(root, "p", "ส่งข้อความ", command.name_obj(), {BLUE});
  EXPECT_EQ(plain.cget("-fg"), TEXT);
  // A larger button, darker while pressed.
  ui::Widget large = ui::action_button(root, "l", "ค้นหาใหม่", command.name_obj(),
                                       {.background = BLUE, .points = 15, .pad_x = 14, .pad_y = 7, .pressed = RED});
  EXPECT_EQ(large.cget("-bg"), BLUE);
  EXPECT_EQ(large.cget("-activebackground"), RED);
  EXPECT_EQ(large.cget("-font"), ui::font(FONT_THAI, 15, true).str());
  EXPECT_EQ(large.cget("-padx"), "14");
  EXPECT_EQ(large.cget("-pady"), "7");
  EXPECT_EQ(large.cget("-highlightthickness"), "0");
  EXPECT_EQ(large.cget("-cursor"), "hand2");
}

TEST_F(UiLayerTest, PlainPromptShowsItsPrefilledTextAndReturnsTheEdit) {
  std::string path = ui::text_prompt_path(root);
  std::string shown_initial;
  std::string show_option;
  std::string grabbed;
  when([&] { return mapped(path + ".entry"); },
       [&] {
         shown_initial = tk({path + ".entry", "get"});
         show_option = tk({path + ".entry", "cget", "-show"});
         grabbed = tk({"grab", "current"});
         tk({path + ".entry", "insert", "end", " 2"});
         // Key events go to the focus window; Xvfb has no window manager to give it.
         tk({"focus", "-force", path + ".entry"});
         tk({"event", "generate", path + ".entry", "<Return>"});
       });
  ui::TextPromptOptions options;
  options.initial_text = "ห้อง 1";
  std::optional<std::string> answer = ui::ask_text(root, "ชื่อห้อง", "กรอกชื่อห้อง", options);
  EXPECT_EQ(shown_initial, "ห้อง 1");
  EXPECT_EQ(show_option, "");
  EXPECT_EQ(grabbed, path);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "ห้อง 1 2");
  EXPECT_EQ(tk({"winfo", "exists", path}), "0");
}

TEST_F(UiLayerTest, MaskedPromptHidesTheTextAndEscapeCancels) {
  std::string path = ui::text_prompt_path(root);
  std::string show_option;
  when([&] { return mapped(path + ".entry"); },
       [&] {
         show_option = tk({path + ".entry", "cget", "-show"});
         tk({path + ".entry", "insert", 0, "secret12"});
         tk({"focus", "-force", path + ".entry"});
         tk({"event", "generate", path + ".entry", "<Escape>"});
       });
  ui::TextPromptOptions options;
  options.masked = true;
  EXPECT_FALSE(ui::ask_text(root, "รหัส", "กรอกรหัส", options).has_value());
  EXPECT_EQ(show_option, "•");
}

TEST_F(UiLayerTest, PromptEndsWhenItsParentGoes) {
  ui::Widget owner = ui::Widget::create("toplevel", root, "owner");
  std::string path = ui::text_prompt_path(owner);
  when([&] { return mapped(path + ".entry"); }, [&] { owner.destroy(); });
  EXPECT_FALSE(ui::ask_text(owner, "t", "m").has_value());
}

struct BoxCase {
  const char* button;
  bool expected;
};

TEST_F(UiLayerTest, YesNoBoxReportsTheButtonPressed) {
  for (BoxCase row : {BoxCase{"yes", true}, BoxCase{"no", false}}) {
    std::string message;
    when([&] { return mapped(".__tk__messagebox"); },
         [&] {
           message = tk({".__tk__messagebox.msg", "cget", "-text"});
           tk({std::string(".__tk__messagebox.") + row.button, "invoke"});
         });
    EXPECT_EQ(ui::ask_yes_no(root, "ยืนยัน", "รีสตาร์ตเครื่อง PC-01?"), row.expected) << row.button;
    EXPECT_EQ(message, "รีสตาร์ตเครื่อง PC-01?");
  }
}

TEST_F(UiLayerTest, MessageBoxesCarryTheirIconTitleAndParent) {
  ui::Widget owner = ui::Widget::create("toplevel", root, "owner");
  pump_until([&] { return mapped(owner.path()); });
  struct Row {
    void (*show)(const ui::Widget&, std::string_view, std::string_view);
    const char* icon;
  };
  for (Row row : {Row{&ui::show_info, "information"}, Row{&ui::show_warning, "warning"},
                  Row{&ui::show_error, "error"}}) {
    std::string box = owner.path() + ".__tk__messagebox";
    std::string icon, title;
    when([&] { return mapped(box); },
         [&] {
           icon = tk({box + ".bitmap", "cget", "-image"});
           title = tk({"wm", "title", box});
           tk({box + ".ok", "invoke"});
         });
    row.show(owner, "หัวเรื่อง", "ข้อความ");
    EXPECT_EQ(icon, std::string("::tk::icons::") + row.icon);
    EXPECT_EQ(title, "หัวเรื่อง");
  }
}

TEST_F(UiLayerTest, SaveFileDialogReturnsTheChosenPath) {
  if (!TK_DRAWS_SAVE_DIALOG) GTEST_SKIP() << "Windows shows its own save dialog";
  TempDataDir dir;
  std::string box = ".__tk_filedialog";
  when([&] { return mapped(box + ".contents.f2.ent"); },
       [&] {
         tk({box + ".contents.f2.ent", "delete", 0, "end"});
         tk({box + ".contents.f2.ent", "insert", 0, (dir.root() / "เช็กชื่อ.csv").string()});
         tk({box + ".contents.f2.ok", "invoke"});
       });
  std::optional<std::string> path =
      ui::ask_save_file(root, "บันทึก CSV", "attendance.csv", ".csv", {{"CSV", ".csv"}});
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, (dir.root() / "เช็กชื่อ.csv").string());

  when([&] { return mapped(box + ".contents.f2.cancel"); }, [&] { tk({box + ".contents.f2.cancel", "invoke"}); });
  EXPECT_FALSE(ui::ask_save_file(root, "บันทึก CSV", "a.csv", ".csv", {}).has_value());
}

TEST_F(UiLayerTest, SaveFileDialogSpeaksThaiWithTheCatalog) {
  if (!TK_DRAWS_SAVE_DIALOG) GTEST_SKIP() << "Windows shows its own save dialog";
  ui::prepare_stock_dialogs(*interp);
  TempDataDir dir;
  std::filesystem::create_directories(dir.root());
  std::ofstream(dir.root() / "old.csv") << "x";
  const std::string box = ".__tk_filedialog";
  const std::string question = box + ".__tk__messagebox";
  std::vector<std::pair<std::string, std::string>> texts;
  std::string asked;
  auto text = [&](const std::string& path) { return tk({path, "cget", "-text"}); };
  when([&] { return mapped(box + ".contents.f2.ent"); },
       [&] {
         for (const char* part : {".contents.f1.lab", ".contents.f2.lab", ".contents.f2.lab2", ".contents.f2.ok",
                                  ".contents.f2.cancel"}) {
           texts.emplace_back(part, text(box + part));
         }
         tk({box + ".contents.f2.ent", "delete", 0, "end"});
         tk({box + ".contents.f2.ent", "insert", 0, (dir.root() / "old.csv").string()});
         // Saving over a file asks first, in Thai too; the question's own
         // loop runs inside the invoke below.
         when([&] { return mapped(question); },
              [&] {
                asked = text(question + ".msg");
                tk({question + ".no", "invoke"});
                when([&] { return mapped(box + ".contents.f2.cancel"); },
                     [&] { tk({box + ".contents.f2.cancel", "invoke"}); });
              });
         tk({box + ".contents.f2.ok", "invoke"});
       });
  EXPECT_FALSE(ui::ask_save_file(root, "ส่งออกรายชื่อ", "a.csv", ".csv", {{"CSV", ".csv"}}).has_value());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {".contents.f1.lab", "โฟลเดอร์:"}, {".contents.f2.lab", "ชื่อไฟล์:"}, {".contents.f2.lab2", "ชนิดไฟล์:"},
      {".contents.f2.ok", "บันทึก"},     {".contents.f2.cancel", "ยกเลิก"},
  };
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(asked, "มีไฟล์ \"" + (dir.root() / "old.csv").string() + "\" อยู่แล้ว\nต้องการบันทึกทับไฟล์เดิมหรือไม่");
}

}  // namespace
}  // namespace deskmora::testing
