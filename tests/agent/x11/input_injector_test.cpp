// The teacher's input reaching a window on the test's X server through
// XTest: keys by name, characters the layout has and lacks (Thai), the
// pointer within a monitor, buttons and the wheel, and the release of what
// is still held when a session ends.
// GoogleTest before Xlib, whose macros (None, Bool, ...) would break it.
#include <gtest/gtest.h>

#include "agent/x11/input_injector.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <optional>

#include "lan_protocol/json_reader.h"
#include "x11_test_desktop.h"

namespace agent::x11 {
namespace {

lan_protocol::Object event(const std::string& json) { return *lan_protocol::read_json_object(json); }

class InputInjectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Display* d = desktop_.display();
    window_ = desktop_.fill(0, 0, desktop_.width(), desktop_.height(), 0x808080);
    XSelectInput(d, window_, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
    XSetInputFocus(d, window_, RevertToParent, CurrentTime);
    XSync(d, False);
  }

  // The next event of `type` for the window, waiting up to 5 s for it.
  std::optional<XEvent> next(int type) {
    Display* d = desktop_.display();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < give_up) {
      while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == type) return e;
      }
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      ::poll(&p, 1, 100);
    }
    return std::nullopt;
  }

  // The keysym a key press types, as a client reads it (Shift applied).
  KeySym typed(XEvent e) {
    char buffer[16];
    KeySym symbol = NoSymbol;
    XLookupString(&e.xkey, buffer, sizeof buffer, &symbol, nullptr);
    return symbol;
  }

  testing::TestDesktop desktop_;
  Window window_ = 0;
  Monitor screen_{0, 0, 1600, 1000};
};

struct TypedCase {
  const char* description;
  const char* json;
  KeySym expected;
};

class InputTyping : public InputInjectorTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(InputTyping, TheWindowGetsTheKeysymAsTyped) {
  InputInjector injector("");
  injector.inject(screen_, event(GetParam().json));
  // A Shift pressed for an upper-case character comes first.
  std::optional<XEvent> press = next(KeyPress);
  if (press && XLookupKeysym(&press->xkey, 0) == XK_Shift_L) press = next(KeyPress);
  ASSERT_TRUE(press);
  EXPECT_EQ(typed(*press), GetParam().expected);
  injector.release_all();
}

INSTANTIATE_TEST_SUITE_P(
    Characters, InputTyping,
    ::testing::Values(TypedCase{"LatinLetter", R"({"action":"text","text":"q"})", XK_q},
                      TypedCase{"ShiftedLetter", R"({"action":"text","text":"Q"})", XK_Q},
                      TypedCase{"ShiftedSign", R"({"action":"text","text":"!"})", XK_exclam},
                      TypedCase{"LatinOneLetterTheLayoutLacks", R"({"action":"text","text":"é"})", XK_eacute},
                      TypedCase{"ThaiKoKai", R"({"action":"text","text":"ก"})", 0x1000e01},
                      TypedCase{"ThaiSaraAm", R"({"action":"text","text":"ำ"})", 0x1000e33},
                      TypedCase{"KeyByName", R"({"action":"key","key":"Return","state":"down"})", XK_Return},
                      TypedCase{"FunctionKey", R"({"action":"key","key":"F5","state":"down"})", XK_F5}),
    [](const auto& row_info) { return std::string(row_info.param.description); });

// The student's Caps Lock is on: a typed character is still the one sent
// (Caps Lock would turn "a" into "A", and Shift with it "A" into "a"), and
// the student finds Caps Lock as they left it.
class InputWithCapsLock : public InputTyping {
 protected:
  void SetUp() override {
    InputTyping::SetUp();
    caps_lock(true);
  }
  void TearDown() override { caps_lock(false); }
  void caps_lock(bool on) {
    Display* d = desktop_.display();
    XkbLockModifiers(d, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(d, False);
  }
  bool caps_lock_on() {
    XkbStateRec state{};
    XkbGetState(desktop_.display(), XkbUseCoreKbd, &state);
    return (state.locked_mods & LockMask) != 0;
  }
};

TEST_P(InputWithCapsLock, TheWindowGetsTheCharacterSentAndCapsLockStaysOn) {
  ASSERT_TRUE(caps_lock_on());
  InputInjector injector("");
  injector.inject(screen_, event(GetParam().json));
  std::optional<XEvent> press = next(KeyPress);
  if (press && XLookupKeysym(&press->xkey, 0) == XK_Shift_L) press = next(KeyPress);
  ASSERT_TRUE(press);
  EXPECT_EQ(typed(*press), GetParam().expected);
  // A round trip of the injector's: everything it sent has been carried out.
  injector.release_all();
  EXPECT_TRUE(caps_lock_on());
}

INSTANTIATE_TEST_SUITE_P(
    Characters, InputWithCapsLock,
    ::testing::Values(TypedCase{"LowerCaseLetter", R"({"action":"text","text":"q"})", XK_q},
                      TypedCase{"UpperCaseLetter", R"({"action":"text","text":"Q"})", XK_Q},
                      TypedCase{"Digit", R"({"action":"text","text":"7"})", XK_7},
                      TypedCase{"LetterTheLayoutLacks", R"({"action":"text","text":"é"})", XK_eacute},
                      TypedCase{"ThaiKoKai", R"({"action":"text","text":"ก"})", 0x1000e01}),
    [](const auto& row_info) { return std::string(row_info.param.description); });

TEST_F(InputInjectorTest, ALetterTypedWhileTheTeacherHoldsShiftIsStillTheLetterSent) {
  InputInjector injector("");
  injector.inject(screen_, event(R"({"action":"key","key":"Shift_L","state":"down"})"));
  injector.inject(screen_, event(R"({"action":"text","text":"a"})"));
  ASSERT_TRUE(next(KeyPress));  // Shift_L itself
  std::optional<XEvent> letter = next(KeyPress);
  ASSERT_TRUE(letter);
  EXPECT_EQ(typed(*letter), XK_a);
  injector.release_all();
}

TEST_F(InputInjectorTest, ThePointerMovesWithinTheMonitorAndButtonsAndWheelArrive) {
  InputInjector injector("");
  Monitor right{800, 0, 800, 1000};
  injector.inject(right, event(R"({"action":"move","x":0.5,"y":0.25})"));
  std::optional<XEvent> motion = next(MotionNotify);
  ASSERT_TRUE(motion);
  EXPECT_EQ(motion->xmotion.x_root, 800 + 400);
  EXPECT_EQ(motion->xmotion.y_root, 250);
  injector.inject(right, event(R"({"action":"mouse","button":"right","state":"down"})"));
  std::optional<XEvent> press = next(ButtonPress);
  ASSERT_TRUE(press);
  EXPECT_EQ(press->xbutton.button, 3u);
  injector.inject(right, event(R"({"action":"mouse","button":"right","state":"up"})"));
  ASSERT_TRUE(next(ButtonRelease));
  injector.inject(right, event(R"({"action":"wheel","delta":-240})"));
  for (int step = 0; step < 2; ++step) {
    std::optional<XEvent> wheel = next(ButtonPress);
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->xbutton.button, 5u);
  }
}

TEST_F(InputInjectorTest, ReleasingLetsGoOfEveryKeyAndButtonStillHeld) {
  InputInjector injector("");
  injector.inject(screen_, event(R"({"action":"key","key":"Control_L","state":"down"})"));
  injector.inject(screen_, event(R"({"action":"key","key":"c","state":"down"})"));
  injector.inject(screen_, event(R"({"action":"mouse","button":"left","state":"down"})"));
  Display* d = desktop_.display();
  // The injector only flushes its own connection, so the server may answer
  // ours before it has read those presses: wait for them, bounded.
  const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
  char keys[32];
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    XQueryKeymap(d, keys);
  } while (!(keys[control / 8] & (1 << (control % 8))) && std::chrono::steady_clock::now() < give_up);
  EXPECT_TRUE(keys[control / 8] & (1 << (control % 8)));
  injector.release_all();
  XQueryKeymap(d, keys);
  for (char byte : keys) EXPECT_EQ(byte, 0);
  Window root_return, child_return;
  int rx, ry, wx, wy;
  unsigned mask = 0;
  XQueryPointer(d, DefaultRootWindow(d), &root_return, &child_return, &rx, &ry, &wx, &wy, &mask);
  EXPECT_EQ(mask & (Button1Mask | Button2Mask | Button3Mask), 0u);
}

// Whether the server's layout has `symbol` on any key (read afresh, not
// from Xlib's copy).
bool layout_has(Display* d, KeySym symbol) {
  int low = 0, high = 0, per_code = 0;
  XDisplayKeycodes(d, &low, &high);
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &per_code);
  bool found = false;
  for (int i = 0; i < (high - low + 1) * per_code; ++i) found = found || map[i] == symbol;
  XFree(map);
  return found;
}

TEST_F(InputInjectorTest, TheLentKeycodesAreGivenBackEmpty) {
  Display* d = desktop_.display();
  {
    InputInjector injector("");
    injector.inject(screen_, event(R"({"action":"text","text":"ก"})"));
    ASSERT_TRUE(next(KeyPress));
    EXPECT_TRUE(layout_has(d, 0x1000e01));
  }
  EXPECT_FALSE(layout_has(d, 0x1000e01));
}

TEST_F(InputInjectorTest, AnUpperCaseLetterIsTypedWithShiftNotALentKey) {
  InputInjector injector("");
  injector.inject(screen_, event(R"({"action":"text","text":"Q"})"));
  std::optional<XEvent> shift = next(KeyPress);
  ASSERT_TRUE(shift);
  EXPECT_EQ(XLookupKeysym(&shift->xkey, 0), static_cast<KeySym>(XK_Shift_L));
  std::optional<XEvent> letter = next(KeyPress);
  ASSERT_TRUE(letter);
  EXPECT_EQ(typed(*letter), static_cast<KeySym>(XK_Q));
}

}  // namespace
}  // namespace agent::x11
