// Tk's own dialogs (its message box on every system, and tk_getSaveFile on
// X11) in the console's language and look: the Thai words of their buttons
// in Tk's message catalog, and the theme's fonts through the option
// database. Windows' save dialog is its own, in the system's language.
#pragma once

#include <string>
#include <string_view>

#include "console/ui/interp.h"

namespace deskmora::ui {

// The locale the console's dialogs speak.
inline constexpr const char* DIALOG_LOCALE = "th";
// The ttk style of the stock dialogs' buttons.
inline constexpr const char* DIALOG_BUTTON_STYLE = "Dialog.TButton";

// Puts the Thai button words into Tk's catalog ("ตกลง", "ยกเลิก", "ใช่",
// "ไม่ใช่"), makes the console's locale the catalog's, and gives the stock
// dialogs' message and buttons the theme's fonts. Safe to call again; every
// dialog of the Tk layer calls it before it opens. Throws TclError when the
// catalog cannot be loaded.
void prepare_stock_dialogs(Interp& interp);

// The catalog's text of a stock button ("OK", "Cancel", "Yes", "No") in the
// current locale, the English word itself when it has none there.
std::string stock_button_text(Interp& interp, std::string_view english);

// The fonts of a dialog's message and of its buttons.
TclObj dialog_message_font();
TclObj dialog_button_font();

}  // namespace deskmora::ui
