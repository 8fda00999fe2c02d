// The console names keys by their X11 keysym names (Tk's %K on every
// system); Windows presses virtual keys. The table between the two.
#pragma once

#include <optional>
#include <string_view>

namespace agent::windows {

struct VirtualKey {
  unsigned short code = 0;  // VK_*
  bool extended = false;    // KEYEVENTF_EXTENDEDKEY: the arrows, the block above them, right Ctrl and Alt, ...
};

// The virtual key of a keysym name ("Return", "a", "F5", "Control_R", "KP_7");
// nothing for a name Windows has no key for.
std::optional<VirtualKey> virtual_key_of(std::string_view keysym);

}  // namespace agent::windows
