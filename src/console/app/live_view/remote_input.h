// What the teacher's mouse and keyboard become for the agent: the input
// events, one small JSON object each (the "event" of a remote event
// request), and the key rules that decide whether a key stroke goes as a
// typed character or as a key press and release.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/app/live_view/live_view_rules.h"
#include "console/ui/events.h"
#include "lan_protocol/json_value.h"

namespace deskmora {

// {"action":"move","x":…,"y":…}: the pointer as a fraction of the picture.
lan_protocol::Object move_event(NormalizedPoint at);
// {"action":"mouse","button":"left"|"middle"|"right","state":"down"|"up"}.
lan_protocol::Object mouse_event(std::string_view button, std::string_view state);
// {"action":"wheel","delta":…}: the toolkit's delta as it is.
lan_protocol::Object wheel_event(int delta);
// {"action":"text","text":…}: one character, raw UTF-8.
lan_protocol::Object text_event(std::string_view character);
// {"action":"key","key":…,"state":"down"|"up"}: an X11 keysym name.
lan_protocol::Object key_event(std::string_view keysym, std::string_view state);

// "left", "middle", "right" for buttons 1 to 3; nothing for the others.
std::optional<std::string> mouse_button_name(int button);

// A keysym name beginning "Shift", "Control", "Alt" or "Super".
bool is_modifier_key(std::string_view keysym);
// Control (4) or Mod1 (8) in an X11 modifier state; Shift and Caps Lock
// alone are not shortcuts.
bool has_shortcut_modifier(int state);
// Exactly one code point, of no general category among Cc, Cf, Cs, Co, Cn,
// Zl, Zp and Zs, or the ASCII space.
bool is_printable_character(std::string_view utf8);

// What a key press sends once F11, Escape in full screen and holding no
// token are dealt with: a text event for a printable character typed with
// no shortcut modifier on a key that is no modifier, else the key going
// down.
lan_protocol::Object key_press_input(const ui::KeyEvent& event);
// What the release of a key sends, given what its press sent: the same key
// going up when the press went as a key event, nothing when it went as
// text. The press decides, not the release's own modifiers: a teacher who
// lets go of Control before V would otherwise leave V held down on the
// student's computer.
std::optional<lan_protocol::Object> key_release_input(const lan_protocol::Object& press);

}  // namespace deskmora
