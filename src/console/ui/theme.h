// The console's look, shared by every window: the palette, the two font
// families, the named fonts of stock dialogs and the flat action button.
#pragma once

#include <string_view>

#include "console/ui/widget.h"

namespace deskmora {

inline constexpr const char* BG = "#07111f";
inline constexpr const char* PANEL = "#0f1f33";
inline constexpr const char* CARD = "#132840";
inline constexpr const char* TEXT = "#f8fafc";
inline constexpr const char* MUTED = "#9fb2c8";
inline constexpr const char* BLUE = "#2563eb";
inline constexpr const char* GREEN = "#10b981";
inline constexpr const char* AMBER = "#f59e0b";
inline constexpr const char* RED = "#dc2626";
// Dark text on the amber buttons, where white would not read.
inline constexpr const char* DARK_TEXT = "#1f2937";

// Every Thai text, and every control that shows Thai.
inline constexpr const char* FONT_THAI = "TH SarabunPSK";
// The few Latin-only texts and number fields.
inline constexpr const char* FONT_LATIN = "Segoe UI";

}  // namespace deskmora

namespace deskmora::ui {

// A font description {family size ?bold?} for -font options.
TclObj font(std::string_view family, int points, bool bold = false);

// Tk sizes the lines of stock dialogs by TkDefaultFont and friends; with a
// Latin font there, Thai vowel and tone marks get clipped. So they all take
// the Thai family (at a size that reads well in it).
void apply_named_fonts(Interp& interp);

// The flat action button: no relief, the same colours when pressed, Thai
// 13 bold, 9 x 4 px inner padding. Returned unplaced. `command` is the name
// of a Tcl command (a ui::Command's name).
Widget action_button(const Widget& parent, std::string_view name, std::string_view text, const TclObj& command,
                     std::string_view background, std::string_view foreground = TEXT);

}  // namespace deskmora::ui
