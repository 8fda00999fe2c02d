#include "console/app/live_view/remote_input.h"

#include <tcl.h>

#include "lan_protocol/text.h"
#include "lan_protocol/utf8.h"

namespace deskmora {

using lan_protocol::Object;
using lan_protocol::Value;

Object move_event(NormalizedPoint at) {
  return Object{{"action", Value("move")}, {"x", Value(at.x)}, {"y", Value(at.y)}};
}

Object mouse_event(std::string_view button, std::string_view state) {
  return Object{{"action", Value("mouse")}, {"button", Value(button)}, {"state", Value(state)}};
}

Object wheel_event(int delta) { return Object{{"action", Value("wheel")}, {"delta", Value(delta)}}; }

Object text_event(std::string_view character) {
  return Object{{"action", Value("text")}, {"text", Value(character)}};
}

Object key_event(std::string_view keysym, std::string_view state) {
  return Object{{"action", Value("key")}, {"key", Value(keysym)}, {"state", Value(state)}};
}

std::optional<std::string> mouse_button_name(int button) {
  switch (button) {
    case 1: return "left";
    case 2: return "middle";
    case 3: return "right";
    default: return std::nullopt;
  }
}

bool is_modifier_key(std::string_view keysym) {
  for (std::string_view prefix : {"Shift", "Control", "Alt", "Super"}) {
    if (keysym.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

bool has_shortcut_modifier(int state) { return (state & 12) != 0; }

namespace {

// Outside the Basic Multilingual Plane, where Tcl 8.6's character tables
// don't reach (they call U+1F600 not graphic and U+10FFFD graphic): the
// planes and ranges with no graphic character are told apart, every other
// code point counts as assigned and graphic.
bool astral_printable(char32_t c) {
  if ((c & 0xFFFE) == 0xFFFE) return false;  // noncharacters (Cn)
  if (c >= 0xF0000) return false;            // private use planes (Co)
  if (c >= 0xE0000) return c >= 0xE0100 && c <= 0xE01EF;  // tags (Cf) and unassigned; selectors (Mn)
  if (c >= 0x40000) return false;            // planes 4 to 13: unassigned
  if (c >= 0x30000) return c <= 0x3134A || (c >= 0x31350 && c <= 0x323AF);  // CJK extensions G and H
  return true;
}

}  // namespace

bool is_printable_character(std::string_view utf8) {
  if (utf8.empty() || lan_protocol::code_point_count(utf8) != 1) return false;
  std::size_t pos = 0;
  const char32_t c = lan_protocol::utf8::decode(utf8, pos);
  if (c == U' ') return true;
  if (c >= 0xD800 && c <= 0xDFFF) return false;  // a lone surrogate from Tcl's text (Cs)
  if (c > 0xFFFF) return astral_printable(c);
  // Tcl's "graph" class is every category but Cc, Cf, Cs, Co, Cn, Zs, Zl
  // and Zp: the printable set, short of the space.
  return Tcl_UniCharIsGraph(static_cast<int>(c)) != 0;
}

Object key_press_input(const ui::KeyEvent& event) {
  if (is_printable_character(event.character) && !has_shortcut_modifier(event.state) &&
      !is_modifier_key(event.keysym)) {
    return text_event(event.character);
  }
  return key_event(event.keysym, "down");
}

std::optional<Object> key_release_input(const Object& press) {
  const Value* action = press.find("action");
  const Value* key = press.find("key");
  if (!action || !action->is_string() || action->as_string() != "key" || !key || !key->is_string()) {
    return std::nullopt;
  }
  return key_event(key->as_string(), "up");
}

}  // namespace deskmora
