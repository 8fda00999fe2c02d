#include "agent/windows/input_injector.h"

#include "console/platform/windows_headers.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "agent/windows/key_names.h"
#include "console/platform/system_error_text.h"
#include "lan_protocol/utf8.h"

namespace agent::windows {

using lan_protocol::Object;
using lan_protocol::Value;

namespace {

constexpr unsigned EXTENDED_BIT = 0x10000;

const std::string& text_member(const Object& o, std::string_view key) { return o.find(key)->as_string(); }

double number_member(const Object& o, std::string_view key) {
  const Value* v = o.find(key);
  return v->is_real() ? v->as_real() : v->as_integer().to_double();
}

void send(std::vector<INPUT>& inputs) {
  if (inputs.empty()) return;
  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent != inputs.size()) {
    throw std::runtime_error("SendInput: " + deskmora::system_error_text(static_cast<int>(GetLastError())));
  }
}

INPUT key_input(unsigned vk_and_extended, bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = static_cast<WORD>(vk_and_extended & 0xffff);
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(in.ki.wVk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = (down ? 0 : KEYEVENTF_KEYUP) | ((vk_and_extended & EXTENDED_BIT) != 0 ? KEYEVENTF_EXTENDEDKEY : 0);
  return in;
}

INPUT mouse_input(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = dx;
  in.mi.dy = dy;
  in.mi.mouseData = data;
  in.mi.dwFlags = flags;
  return in;
}

// A point of the virtual desktop in SendInput's absolute units: 0..65535
// across the whole virtual screen, every monitor included.
LONG absolute(int pixel, int origin, int size) {
  if (size <= 1) return 0;
  return static_cast<LONG>(std::lround(static_cast<double>(pixel - origin) * 65535.0 / (size - 1)));
}

}  // namespace

InputInjector::~InputInjector() {
  try {
    release_all();
  } catch (...) {
  }
}

void InputInjector::inject(const MonitorArea& monitor, const Object& event) {
  std::lock_guard<std::mutex> hold(lock_);
  const std::string& action = text_member(event, "action");
  std::vector<INPUT> inputs;
  if (action == "move") {
    const int x = monitor.x + static_cast<int>(std::lround(number_member(event, "x") * (monitor.width - 1)));
    const int y = monitor.y + static_cast<int>(std::lround(number_member(event, "y") * (monitor.height - 1)));
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    inputs.push_back(mouse_input(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK,
                                 absolute(x, vx, vw), absolute(y, vy, vh)));
  } else if (action == "mouse") {
    const std::string& name = text_member(event, "button");
    const bool down = text_member(event, "state") == "down";
    const DWORD down_flag = name == "left" ? MOUSEEVENTF_LEFTDOWN : name == "middle" ? MOUSEEVENTF_MIDDLEDOWN
                                                                                     : MOUSEEVENTF_RIGHTDOWN;
    // Each *UP flag is its *DOWN flag's double.
    const DWORD up_flag = down_flag << 1;
    inputs.push_back(mouse_input(down ? down_flag : up_flag));
    if (down) {
      buttons_down_.insert(up_flag);
    } else {
      buttons_down_.erase(up_flag);
    }
  } else if (action == "wheel") {
    // Tk's deltas and WHEEL_DELTA are both 120 a notch, forward positive.
    const std::int64_t delta = event.find("delta")->as_integer().to_int64().value_or(0);
    if (delta == 0) return;
    const std::int64_t most = 20 * WHEEL_DELTA;
    const auto clamped = static_cast<LONG>(std::clamp<std::int64_t>(delta, -most, most));
    inputs.push_back(mouse_input(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(clamped)));
  } else if (action == "text") {
    // The character's UTF-16 units as they stand: no key of the layout is
    // involved, so a Thai character needs no Thai keyboard.
    const std::string& text = text_member(event, "text");
    std::size_t at = 0;
    const char32_t c = lan_protocol::utf8::decode(text, at);
    wchar_t units[2] = {};
    int count = 1;
    if (c >= 0x10000) {
      units[0] = static_cast<wchar_t>(0xd800 + ((c - 0x10000) >> 10));
      units[1] = static_cast<wchar_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
      count = 2;
    } else {
      units[0] = static_cast<wchar_t>(c);
    }
    for (int up = 0; up < 2; ++up) {
      for (int i = 0; i < count; ++i) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wScan = static_cast<WORD>(units[i]);
        in.ki.dwFlags = KEYEVENTF_UNICODE | (up == 1 ? KEYEVENTF_KEYUP : 0);
        inputs.push_back(in);
      }
    }
    // Down, down, up, up would be a pair typed at once; one unit's down and
    // up after the other's reads the same to every program.
    if (count == 2) std::swap(inputs[1], inputs[2]);
  } else if (action == "key") {
    const std::optional<VirtualKey> key = virtual_key_of(text_member(event, "key"));
    if (!key) return;
    const unsigned code = key->code | (key->extended ? EXTENDED_BIT : 0);
    const bool down = text_member(event, "state") == "down";
    inputs.push_back(key_input(code, down));
    if (down) {
      keys_down_.insert(code);
    } else {
      keys_down_.erase(code);
    }
  }
  send(inputs);
}

void InputInjector::release_all() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<INPUT> inputs;
  for (unsigned code : keys_down_) inputs.push_back(key_input(code, false));
  for (unsigned up_flag : buttons_down_) inputs.push_back(mouse_input(up_flag));
  keys_down_.clear();
  buttons_down_.clear();
  send(inputs);
}

}  // namespace agent::windows
