#include "console/ui/theme.h"

#include "console/ui/keyboard_focus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace deskmora::ui {
namespace {

// Segoe UI and the faces that stand in for it, best first. Segoe UI's small
// letters are half an em tall; each stand-in's share makes its own as tall
// (DejaVu's are 0.55 em). DejaVu Sans, the usual fallback, draws a line of
// Latin text a good tenth longer than Segoe UI; its condensed face about as
// long.
constexpr LatinFace LATIN_FACES[] = {
    {"Segoe UI", 100},
    {"Selawik", 100},  // Microsoft's open face made to Segoe UI's measures
    {"Noto Sans", 93},
    {"Open Sans", 93},
    {"Liberation Sans", 96},
    {"Arimo", 96},
    {"Arial", 96},
    // Fontconfig draws the condensed face where it is installed, else the
    // regular one at the same size.
    {"DejaVu Sans Condensed", 92, "DejaVu Sans"},
};

// The face behind FONT_LATIN for this process (one UI thread), chosen by
// apply_theme; Segoe UI itself until then.
LatinFace& latin_face() {
  static LatinFace face{FONT_LATIN, 100};
  return face;
}

// Screen pixels per point for FONT_THAI's pixel sizes, read from Tk by
// apply_theme; Windows' 96 dots per inch until then.
double& pixels_per_point() {
  static double pixels = 96.0 / 72.0;
  return pixels;
}

// The size that font() gives FONT_THAI: points, or negative pixels where
// the family is drawn at a share of its size.
int thai_size(int points) {
  if (FONT_THAI_PERCENT == 100) return points;
  return -std::max(1, static_cast<int>(std::lround(points * FONT_THAI_PERCENT / 100.0 * pixels_per_point())));
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The read-only lists: the dark field of the entries, white text, and no
// blue selection left on the value after a choice.
void style_lists(Interp& interp) {
  interp.call({"ttk::style", "configure", "TCombobox", "-foreground", TEXT, "-fieldbackground", FIELD,
               "-background", NAVY, "-arrowcolor", TEXT, "-borderwidth", 0, "-relief", "flat", "-selectbackground",
               FIELD, "-selectforeground", TEXT, "-selectborderwidth", 0, "-insertcolor", TEXT, "-padding", TclObj::list({6, 2, 2, 2})});
  interp.call({"ttk::style", "map", "TCombobox", "-fieldbackground",
               TclObj::list({"readonly", FIELD, "disabled", BG}), "-foreground",
               TclObj::list({"disabled", MUTED, "readonly", TEXT}), "-selectbackground",
               TclObj::list({"readonly", FIELD}), "-selectforeground", TclObj::list({"readonly", TEXT}),
               "-background", TclObj::list({"pressed", NAVY_ACTIVE, "active", NAVY_ACTIVE})});
  // The drop-down list is a plain listbox that reads the option database
  // when it is first made.
  struct ListOption {
    const char* pattern;
    TclObj value;
  };
  for (const ListOption& option :
       {ListOption{"*TCombobox*Listbox.background", FIELD}, ListOption{"*TCombobox*Listbox.foreground", TEXT},
        ListOption{"*TCombobox*Listbox.selectBackground", BLUE},
        ListOption{"*TCombobox*Listbox.selectForeground", TEXT}, ListOption{"*TCombobox*Listbox.borderWidth", 0},
        ListOption{"*TCombobox*Listbox.font", font(FONT_THAI, 14)}}) {
    interp.call({"option", "add", option.pattern, option.value, "startupFile"});
  }
}

}  // namespace

LatinFace choose_latin_face(const std::vector<std::string>& installed) {
  for (const LatinFace& face : LATIN_FACES) {
    const std::string wanted = lower_ascii(face.listed_as);
    for (const std::string& family : installed) {
      if (lower_ascii(family) == wanted) return face;
    }
  }
  return LATIN_FACES[0];
}

TclObj font(std::string_view family, int points, bool bold) {
  if (family == FONT_LATIN) {
    const LatinFace& face = latin_face();
    family = face.family;
    points = std::max(1, (points * face.percent + 50) / 100);
  } else if (family == FONT_THAI) {
    points = thai_size(points);
  }
  if (bold) return TclObj::list({TclObj(family), TclObj(points), TclObj("bold")});
  return TclObj::list({TclObj(family), TclObj(points)});
}

void apply_theme(Interp& interp) {
  // Styles are kept per theme, so the theme comes first.
  interp.call({"ttk::style", "theme", "use", TTK_THEME});
  pixels_per_point() = std::stod(interp.call({"tk", "scaling"}).str());
  apply_named_fonts(interp);
  std::vector<std::string> installed;
  TclObj families = interp.call({"font", "families"});
  Tcl_Obj** items = nullptr;
  int count = 0;
  if (Tcl_ListObjGetElements(nullptr, families.get(), &count, &items) == TCL_OK) {
    for (int i = 0; i < count; ++i) installed.push_back(to_utf8(items[i]));
  }
  latin_face() = choose_latin_face(installed);
  style_lists(interp);
  install_focus_ring(interp);
}

void apply_named_fonts(Interp& interp) {
  // Thai letters of this family run small: at Tk's default 9 to 10 points a
  // prompt is hard to read, so the stock fonts grow to a Thai reading size.
  struct NamedFont {
    const char* name;
    int points;
    const char* weight;
  };
  for (NamedFont font : {NamedFont{"TkDefaultFont", 14, "normal"}, NamedFont{"TkTextFont", 14, "normal"},
                         NamedFont{"TkCaptionFont", 15, "bold"}, NamedFont{"TkHeadingFont", 14, "bold"},
                         NamedFont{"TkMenuFont", 14, "normal"}}) {
    interp.call({"font", "configure", font.name, "-family", FONT_THAI, "-size", thai_size(font.points),
                 "-weight", font.weight});
  }
}

Widget action_button(const Widget& parent, std::string_view name, std::string_view text, const TclObj& command,
                     const ButtonLook& look) {
  const std::string_view pressed = look.pressed.empty() ? look.background : look.pressed;
  return Widget::create("button", parent, name,
                        {{"-text", from_utf8(text)},
                         {"-command", command},
                         {"-bg", TclObj(look.background)},
                         {"-fg", TclObj(look.foreground)},
                         {"-activebackground", TclObj(pressed)},
                         {"-activeforeground", TclObj(look.foreground)},
                         {"-relief", "flat"},
                         {"-borderwidth", 0},
                         {"-highlightthickness", 0},
                         {"-font", font(FONT_THAI, look.points, true)},
                         {"-padx", look.pad_x},
                         {"-pady", look.pad_y},
                         {"-cursor", "hand2"}});
}

}  // namespace deskmora::ui
