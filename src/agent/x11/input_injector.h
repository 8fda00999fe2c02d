// The teacher's input on the student's X display through XTest: pointer
// moves within a monitor, buttons, wheel turns, keys by their keysym names,
// and typed characters whatever the student's layout and Caps Lock (a
// keysym the layout lacks is lent a spare keycode, given back when the
// injector goes). It remembers what it holds down, so a session's end can
// let everything go.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "agent/x11/screen_capture.h"
#include "lan_protocol/json_value.h"

namespace agent::x11 {

class InputInjector {
 public:
  // Opens `display_name` (empty: $DISPLAY). Throws std::runtime_error when
  // it can't be opened or has no XTest.
  explicit InputInjector(const std::string& display_name);
  ~InputInjector();
  InputInjector(const InputInjector&) = delete;
  InputInjector& operator=(const InputInjector&) = delete;

  // Carries out one checked event (input_event_check.h) on `monitor`. A key
  // whose name X doesn't know is skipped.
  void inject(const Monitor& monitor, const lan_protocol::Object& event);
  // Releases every key and button this injector holds down.
  void release_all();

 private:
  using KeySymbol = unsigned long;
  using KeyCodeNumber = unsigned;
  void key(KeyCodeNumber code, bool down);
  void type(char32_t character);
  // A keycode whose only keysym is `symbol`, lent from the spare ones.
  KeyCodeNumber borrow(KeySymbol symbol);
  bool shift_held() const;

  std::mutex lock_;
  void* display_ = nullptr;  // Display*
  std::set<KeyCodeNumber> keys_down_;
  std::set<unsigned> buttons_down_;
  std::vector<KeyCodeNumber> spare_;       // keycodes without keysyms
  std::map<KeySymbol, KeyCodeNumber> lent_;  // keysym -> its spare keycode
  std::size_t next_spare_ = 0;
};

}  // namespace agent::x11
