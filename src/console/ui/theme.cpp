#include "console/ui/theme.h"

namespace deskmora::ui {

TclObj font(std::string_view family, int points, bool bold) {
  if (bold) return TclObj::list({TclObj(family), TclObj(points), TclObj("bold")});
  return TclObj::list({TclObj(family), TclObj(points)});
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
    interp.call({"font", "configure", font.name, "-family", FONT_THAI, "-size", font.points, "-weight",
                 font.weight});
  }
}

Widget action_button(const Widget& parent, std::string_view name, std::string_view text, const TclObj& command,
                     std::string_view background, std::string_view foreground) {
  return Widget::create("button", parent, name,
                        {{"-text", from_utf8(text)},
                         {"-command", command},
                         {"-bg", TclObj(background)},
                         {"-fg", TclObj(foreground)},
                         {"-activebackground", TclObj(background)},
                         {"-activeforeground", TclObj(foreground)},
                         {"-relief", "flat"},
                         {"-borderwidth", 0},
                         {"-highlightthickness", 0},
                         {"-font", font(FONT_THAI, 13, true)},
                         {"-padx", 9},
                         {"-pady", 4},
                         {"-cursor", "hand2"}});
}

}  // namespace deskmora::ui
