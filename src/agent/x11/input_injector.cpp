#include "agent/x11/input_injector.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>
#include <stdexcept>

#include "lan_protocol/utf8.h"

namespace agent::x11 {

using lan_protocol::Object;
using lan_protocol::Value;

namespace {

Display* as_display(void* d) { return static_cast<Display*>(d); }

const std::string& text_member(const Object& o, std::string_view key) { return o.find(key)->as_string(); }

double number_member(const Object& o, std::string_view key) {
  const Value* v = o.find(key);
  return v->is_real() ? v->as_real() : v->as_integer().to_double();
}

// The keysym of a character: Latin-1 has its own, everything else (Thai
// included) the Unicode keysyms 0x1000000 + code point that Xlib maps back.
KeySym keysym_of(char32_t c) {
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return static_cast<KeySym>(c);
  return static_cast<KeySym>(0x1000000u | static_cast<unsigned>(c));
}

}  // namespace

InputInjector::InputInjector(const std::string& display_name) {
  Display* d = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (d == nullptr) throw std::runtime_error("XOpenDisplay " + display_name + " failed");
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(d);
    throw std::runtime_error("the X server has no XTest");
  }
  display_ = d;
  int low = 0, high = 0;
  XDisplayKeycodes(d, &low, &high);
  int per_code = 0;
  KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &per_code);
  for (int code = low; code <= high && map != nullptr; ++code) {
    bool empty = true;
    for (int i = 0; i < per_code; ++i) empty = empty && map[(code - low) * per_code + i] == NoSymbol;
    if (empty) spare_.push_back(static_cast<KeyCodeNumber>(code));
  }
  if (map != nullptr) XFree(map);
  // A layout with every keycode taken: the highest one is lent out.
  if (spare_.empty()) spare_.push_back(static_cast<KeyCodeNumber>(high));
}

InputInjector::~InputInjector() {
  release_all();
  std::lock_guard<std::mutex> hold(lock_);
  Display* d = as_display(display_);
  // The student's layout gets its spare keycodes back empty.
  for (const auto& [symbol, code] : lent_) {
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(d, static_cast<int>(code), 2, none, 1);
  }
  XSync(d, False);
  XCloseDisplay(d);
}

void InputInjector::key(KeyCodeNumber code, bool down) {
  XTestFakeKeyEvent(as_display(display_), code, down ? True : False, CurrentTime);
  if (down) {
    keys_down_.insert(code);
  } else {
    keys_down_.erase(code);
  }
}

bool InputInjector::shift_held() const {
  Display* d = as_display(display_);
  for (KeySym s : {XK_Shift_L, XK_Shift_R}) {
    if (keys_down_.count(XKeysymToKeycode(d, s)) > 0) return true;
  }
  return false;
}

InputInjector::KeyCodeNumber InputInjector::borrow(KeySymbol symbol) {
  if (auto found = lent_.find(symbol); found != lent_.end()) return found->second;
  Display* d = as_display(display_);
  const KeyCodeNumber code = spare_[next_spare_++ % spare_.size()];
  for (auto it = lent_.begin(); it != lent_.end();) it = it->second == code ? lent_.erase(it) : std::next(it);
  // The same keysym on both levels: it types the same with Shift held or not.
  KeySym both[2] = {symbol, symbol};
  XChangeKeyboardMapping(d, static_cast<int>(code), 2, both, 1);
  XSync(d, False);
  lent_[symbol] = code;
  return code;
}

void InputInjector::type(char32_t character) {
  Display* d = as_display(display_);
  const KeySym symbol = keysym_of(character);
  KeyCode code = XKeysymToKeycode(d, symbol);
  bool direct = false, add_shift = false;
  if (code != 0) {
    // Typed with the layout's own key where its level can be reached from
    // the Shift the teacher holds (pressing Shift for an upper-case letter);
    // otherwise with a lent key, which every client must reload the layout
    // for.
    const bool shifted = shift_held();
    const KeySym plain = XkbKeycodeToKeysym(d, code, 0, 0), upper = XkbKeycodeToKeysym(d, code, 0, 1);
    direct = (!shifted && plain == symbol) || (upper == symbol);
    add_shift = !shifted && plain != symbol && upper == symbol;
  }
  const KeyCodeNumber used = direct ? code : borrow(symbol);
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  // The student's Caps Lock would change the case of what is typed ("a"
  // as "A", Shift's "A" as "a", and a lent key's letter too: Xlib applies
  // Lock to a keysym its key type leaves it to). It is let go for the
  // character and locked again after it, on this connection, so the server
  // carries the three out in order and the student finds it as it was.
  XkbStateRec state{};
  const bool caps_lock = XkbGetState(d, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask) != 0;
  if (caps_lock) XkbLockModifiers(d, XkbUseCoreKbd, LockMask, 0);
  if (add_shift) XTestFakeKeyEvent(d, shift, True, CurrentTime);
  XTestFakeKeyEvent(d, used, True, CurrentTime);
  XTestFakeKeyEvent(d, used, False, CurrentTime);
  if (add_shift) XTestFakeKeyEvent(d, shift, False, CurrentTime);
  if (caps_lock) XkbLockModifiers(d, XkbUseCoreKbd, LockMask, LockMask);
}

void InputInjector::inject(const Monitor& monitor, const Object& event) {
  std::lock_guard<std::mutex> hold(lock_);
  Display* d = as_display(display_);
  const std::string& action = text_member(event, "action");
  if (action == "move") {
    const int x = monitor.x + static_cast<int>(std::lround(number_member(event, "x") * (monitor.width - 1)));
    const int y = monitor.y + static_cast<int>(std::lround(number_member(event, "y") * (monitor.height - 1)));
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  } else if (action == "mouse") {
    const std::string& name = text_member(event, "button");
    const unsigned button = name == "left" ? 1 : name == "middle" ? 2 : 3;
    const bool down = text_member(event, "state") == "down";
    XTestFakeButtonEvent(d, button, down ? True : False, CurrentTime);
    if (down) {
      buttons_down_.insert(button);
    } else {
      buttons_down_.erase(button);
    }
  } else if (action == "wheel") {
    // Tk's deltas come in steps of 120 (X11 buttons 4 and 5 are one step).
    const std::int64_t delta = event.find("delta")->as_integer().to_int64().value_or(0);
    if (delta == 0) return;
    const unsigned button = delta > 0 ? 4 : 5;
    const std::int64_t steps = std::max<std::int64_t>(1, std::min<std::int64_t>(std::llabs(delta) / 120, 20));
    for (std::int64_t i = 0; i < steps; ++i) {
      XTestFakeButtonEvent(d, button, True, CurrentTime);
      XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
  } else if (action == "text") {
    const std::string& text = text_member(event, "text");
    std::size_t at = 0;
    type(lan_protocol::utf8::decode(text, at));
  } else if (action == "key") {
    const KeySym symbol = XStringToKeysym(text_member(event, "key").c_str());
    if (symbol == NoSymbol) return;
    KeyCode code = XKeysymToKeycode(d, symbol);
    const KeyCodeNumber used = code != 0 ? code : borrow(symbol);
    key(used, text_member(event, "state") == "down");
  }
  XFlush(d);
}

void InputInjector::release_all() {
  std::lock_guard<std::mutex> hold(lock_);
  Display* d = as_display(display_);
  for (KeyCodeNumber code : keys_down_) XTestFakeKeyEvent(d, code, False, CurrentTime);
  for (unsigned button : buttons_down_) XTestFakeButtonEvent(d, button, False, CurrentTime);
  keys_down_.clear();
  buttons_down_.clear();
  XSync(d, False);
}

}  // namespace agent::x11
