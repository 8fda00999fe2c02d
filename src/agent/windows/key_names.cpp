#include "agent/windows/key_names.h"

#include "console/platform/windows_headers.h"

#include <array>

namespace agent::windows {

namespace {

struct Named {
  std::string_view keysym;
  unsigned short code;
  bool extended;
};

constexpr std::array<Named, 83> NAMED = {{
    {"Return", VK_RETURN, false},        {"KP_Enter", VK_RETURN, true},     {"BackSpace", VK_BACK, false},
    {"Tab", VK_TAB, false},              {"ISO_Left_Tab", VK_TAB, false},   {"Escape", VK_ESCAPE, false},
    {"space", VK_SPACE, false},          {"Delete", VK_DELETE, true},       {"Insert", VK_INSERT, true},
    {"Home", VK_HOME, true},             {"End", VK_END, true},             {"Prior", VK_PRIOR, true},
    {"Page_Up", VK_PRIOR, true},         {"Next", VK_NEXT, true},           {"Page_Down", VK_NEXT, true},
    {"Left", VK_LEFT, true},             {"Right", VK_RIGHT, true},         {"Up", VK_UP, true},
    {"Down", VK_DOWN, true},             {"Shift_L", VK_LSHIFT, false},     {"Shift_R", VK_RSHIFT, false},
    {"Control_L", VK_LCONTROL, false},   {"Control_R", VK_RCONTROL, true},  {"Alt_L", VK_LMENU, false},
    {"Alt_R", VK_RMENU, true},           {"Meta_L", VK_LMENU, false},       {"Meta_R", VK_RMENU, true},
    {"ISO_Level3_Shift", VK_RMENU, true}, {"Super_L", VK_LWIN, true},       {"Super_R", VK_RWIN, true},
    {"Menu", VK_APPS, true},             {"Caps_Lock", VK_CAPITAL, false},  {"Num_Lock", VK_NUMLOCK, true},
    {"Scroll_Lock", VK_SCROLL, false},   {"Pause", VK_PAUSE, false},        {"Print", VK_SNAPSHOT, true},
    {"KP_0", VK_NUMPAD0, false},         {"KP_1", VK_NUMPAD1, false},       {"KP_2", VK_NUMPAD2, false},
    {"KP_3", VK_NUMPAD3, false},         {"KP_4", VK_NUMPAD4, false},       {"KP_5", VK_NUMPAD5, false},
    {"KP_6", VK_NUMPAD6, false},         {"KP_7", VK_NUMPAD7, false},       {"KP_8", VK_NUMPAD8, false},
    {"KP_9", VK_NUMPAD9, false},         {"KP_Decimal", VK_DECIMAL, false}, {"KP_Add", VK_ADD, false},
    {"KP_Subtract", VK_SUBTRACT, false}, {"KP_Multiply", VK_MULTIPLY, false}, {"KP_Divide", VK_DIVIDE, true},
    {"KP_Home", VK_HOME, false},         {"KP_End", VK_END, false},         {"KP_Left", VK_LEFT, false},
    {"KP_Right", VK_RIGHT, false},       {"KP_Up", VK_UP, false},           {"KP_Down", VK_DOWN, false},
    {"KP_Prior", VK_PRIOR, false},       {"KP_Next", VK_NEXT, false},       {"KP_Insert", VK_INSERT, false},
    {"KP_Delete", VK_DELETE, false},     {"minus", VK_OEM_MINUS, false},    {"equal", VK_OEM_PLUS, false},
    {"plus", VK_OEM_PLUS, false},        {"comma", VK_OEM_COMMA, false},    {"period", VK_OEM_PERIOD, false},
    {"slash", VK_OEM_2, false},          {"question", VK_OEM_2, false},     {"grave", VK_OEM_3, false},
    {"asciitilde", VK_OEM_3, false},     {"bracketleft", VK_OEM_4, false},  {"braceleft", VK_OEM_4, false},
    {"backslash", VK_OEM_5, false},      {"bar", VK_OEM_5, false},          {"bracketright", VK_OEM_6, false},
    {"braceright", VK_OEM_6, false},     {"apostrophe", VK_OEM_7, false},   {"quotedbl", VK_OEM_7, false},
    {"semicolon", VK_OEM_1, false},      {"colon", VK_OEM_1, false},        {"less", VK_OEM_COMMA, false},
    {"greater", VK_OEM_PERIOD, false},   {"underscore", VK_OEM_MINUS, false},
}};

}  // namespace

std::optional<VirtualKey> virtual_key_of(std::string_view keysym) {
  // Letters and digits: the keys that carry them on every layout.
  if (keysym.size() == 1) {
    const char c = keysym[0];
    if (c >= 'a' && c <= 'z') return VirtualKey{static_cast<unsigned short>('A' + (c - 'a')), false};
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return VirtualKey{static_cast<unsigned short>(c), false};
  }
  // F1 .. F24.
  if (keysym.size() >= 2 && keysym.size() <= 3 && keysym[0] == 'F') {
    int n = 0;
    for (char c : keysym.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 24) return VirtualKey{static_cast<unsigned short>(VK_F1 + n - 1), false};
    return std::nullopt;
  }
  for (const Named& k : NAMED) {
    if (k.keysym == keysym) return VirtualKey{k.code, k.extended};
  }
  return std::nullopt;
}

}  // namespace agent::windows
