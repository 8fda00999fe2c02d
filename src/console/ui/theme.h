// The console's look, shared by every window: the palette, the two font
// families, the named fonts of stock dialogs and the flat action button.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Panels, fields and bars.
inline constexpr const char* FIELD = "#10233a";  // entries, check boxes
inline constexpr const char* ACTION_BAR = "#0b192a";
inline constexpr const char* NOTICE = "#102b3d";
inline constexpr const char* NOTICE_TEXT = "#7dd3fc";
// The bar of what went wrong (records not saved, a damaged file set aside).
inline constexpr const char* ALERT = "#3f1d24";
inline constexpr const char* ALERT_TEXT = "#fecdd3";
inline constexpr const char* ALERT_BUTTON = "#7f1d1d";
inline constexpr const char* SKY_TEXT = "#bae6fd";  // captions and the selection line
inline constexpr const char* BRAND = "#60a5fa";
// Buttons beyond the four signal colours, and their pressed shades.
inline constexpr const char* NAVY = "#1e3a5f";
inline constexpr const char* NAVY_ACTIVE = "#294c78";
inline constexpr const char* BLUE_ACTIVE = "#1d4ed8";
inline constexpr const char* SLATE = "#334155";
inline constexpr const char* TEAL = "#0f766e";
inline constexpr const char* VIOLET = "#6d28d9";
// The device cards.
inline constexpr const char* CARD_BORDER = "#23415f";
inline constexpr const char* CARD_BORDER_SELECTED = "#38bdf8";
inline constexpr const char* PICTURE_BACKGROUND = "#08131f";  // also the bands around a picture
inline constexpr const char* STATUS_TEXT = "#6ee7b7";
// What wants the teacher's eye without being a failure (a computer that no
// longer answers): the warning amber, apart from the online green.
inline constexpr const char* STATUS_WARNING_TEXT = AMBER;
// The seating map: seats of logged-in students, empty seats (violet while the
// map is being edited) and the edit-mode switch.
inline constexpr const char* SEAT_LOGGED_IN = "#065f46";
inline constexpr const char* SEAT_EMPTY = "#172033";
inline constexpr const char* SEAT_EMPTY_EDITING = "#4c1d95";
inline constexpr const char* EDIT_MODE_TEXT = "#c4b5fd";

// Every Thai text, and every control that shows Thai. Fontconfig draws "TH
// SarabunPSK" in Laksaman, a TH Sarabun derivative, scaled to 66 % so that
// it has Sarabun's size; Windows has no such rule, so there the console
// names Laksaman itself (the bundle's fonts/, registered at start) at that
// share (see font()), and its windows look as on Linux.
#ifdef _WIN32
inline constexpr const char* FONT_THAI = "Laksaman";
inline constexpr int FONT_THAI_PERCENT = 66;
#else
inline constexpr const char* FONT_THAI = "TH SarabunPSK";
inline constexpr int FONT_THAI_PERCENT = 100;
#endif
// The few Latin-only texts and number fields.
inline constexpr const char* FONT_LATIN = "Segoe UI";

}  // namespace deskmora

namespace deskmora::ui {

// The ttk theme of every window. Windows' own themes ("vista", "xpnative")
// draw a list's field natively, white whatever -fieldbackground says, so the
// light text on it could not be read; Tk's "default" theme draws the palette
// as given, on every system alike.
inline constexpr const char* TTK_THEME = "default";

// pack's and grid's -padx / -pady of {left right} or {above below}.
inline TclObj pad(int first, int second) { return TclObj::list({first, second}); }

// A font description {family size ?bold?} for -font options. FONT_LATIN
// is given as the face that stands in for it (see apply_theme); FONT_THAI,
// where FONT_THAI_PERCENT is not 100, in whole pixels at that share of
// `points` (whole points of the smaller size would be up to a tenth off).
TclObj font(std::string_view family, int points, bool bold = false);

// Tk sizes the lines of stock dialogs by TkDefaultFont and friends; with a
// Latin font there, Thai vowel and tone marks get clipped. So they all take
// the Thai family (at a size that reads well in it).
void apply_named_fonts(Interp& interp);

// A face that stands in for "Segoe UI" where it is not installed, and the
// share of Segoe UI's point size (percent) at which its small letters are as
// tall as Segoe UI's.
struct LatinFace {
  std::string_view family;
  int percent = 100;
  // The family `font families` lists when the face is there: Tk names the
  // width variants of a family by the family alone.
  std::string_view listed_as = family;
};
// The first of the stand-ins (Segoe UI itself first, then faces of about
// its width and height) whose family `installed` (font families) holds,
// compared without regard to case; Segoe UI when none is.
LatinFace choose_latin_face(const std::vector<std::string>& installed);

// The console's look for an interpreter, once at start: the named fonts,
// the face behind FONT_LATIN (a fallback such as DejaVu Sans draws "Segoe
// UI" much wider and taller elsewhere than on Windows), and the read-only
// lists (ttk comboboxes) in the dark palette instead of Tk's grey, drawn by
// TTK_THEME whatever theme the system chose.
void apply_theme(Interp& interp);

// How a flat button looks: its colours, the same when pressed unless
// `pressed` names another background, and its Thai bold font and inner
// padding in pixels.
struct ButtonLook {
  std::string_view background;
  std::string_view foreground = TEXT;
  int points = 13;
  int pad_x = 9;
  int pad_y = 4;
  std::string_view pressed = {};  // empty: the background
};

// The flat action button: no relief, no border or focus ring, a hand
// cursor, drawn as `look` says. Returned unplaced. `command` is the name of
// a Tcl command (a ui::Command's name).
Widget action_button(const Widget& parent, std::string_view name, std::string_view text, const TclObj& command,
                     const ButtonLook& look);

}  // namespace deskmora::ui
