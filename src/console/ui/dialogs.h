// Modal dialogs over a parent window. They run a nested event loop: timers
// and handed-off work keep running while one is open, so code they can reach
// must cope with being entered again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/ui/widget.h"

namespace deskmora::ui {

// Sets up what every dialog needs (the stock dialogs' catalog, fonts and
// words) once at start. Throws std::runtime_error naming what is missing:
// without Tcl's msgcat module no prompt could ever open, so the console must
// say so at start rather than do nothing at the teacher's first prompt.
void require_dialogs(Interp& interp);

// Tk's message box with -parent, its buttons in Thai (stock_dialogs.h), on
// Windows too. A box that cannot be shown (its parent is gone) returns
// without a word. The box is modal to its parent's window and stands above
// it: give it the window the teacher acted in, or a window manager may keep
// it under another one, unseen, while it holds the keyboard.
void show_info(const Widget& parent, std::string_view title, std::string_view message);
void show_warning(const Widget& parent, std::string_view title, std::string_view message);
void show_error(const Widget& parent, std::string_view title, std::string_view message);

enum class BoxKind { info, warning, error };
void show_box(const Widget& parent, BoxKind kind, std::string_view title, std::string_view message);

// Which button Return presses, the one that has the keyboard when the
// question opens.
enum class DefaultAnswer { yes, no };
// true for "yes"; false for "no", a closed box or a box that cannot be shown.
// A question whose "yes" cannot be taken back (a shutdown) defaults to no.
bool ask_yes_no(const Widget& parent, std::string_view title, std::string_view message,
                DefaultAnswer default_answer = DefaultAnswer::yes);

// The width a box's message wraps at, in pixels of the display.
inline constexpr int BOX_TEXT_WIDTH = 800;
// What a box shows of one line that came from outside (an agent's message):
// so many code points, in so many rows of the box's width at most.
inline constexpr std::size_t BOX_LINE_CODE_POINTS = 200;
inline constexpr int BOX_LINE_ROWS = 2;

// `utf8` as one line of a box's message may stand: cut_text to
// BOX_LINE_CODE_POINTS, then fitted to BOX_LINE_ROWS rows of BOX_TEXT_WIDTH
// in the boxes' font, "…" ending what was cut. However long the text, a box
// of a few such lines stays well within the screen.
std::string box_line(Interp& interp, std::string_view utf8);

struct TextPromptOptions {
  bool masked = false;       // show every character as "•"
  std::string initial_text;  // prefilled, selected
};

// Our own small modal prompt: the message, a one-line field, and the stock
// dialogs' OK and Cancel buttons ("ตกลง" and "ยกเลิก", in their font).
// The typed text (UTF-8) on OK or Return; nothing on Cancel, Escape, the
// window's close button, or when the parent goes away meanwhile.
std::optional<std::string> ask_text(const Widget& parent, std::string_view title, std::string_view message,
                                    const TextPromptOptions& options = {});

// The path of a text prompt opened over `parent`, for finding it in tests and
// for callers that must know whether one is open. Its parts are the children
// "message", "entry", "ok" and "cancel".
std::string text_prompt_path(const Widget& parent);

struct FileType {
  std::string label;    // e.g. "CSV"
  std::string pattern;  // e.g. ".csv"
};

// tk_getSaveFile: the chosen path (UTF-8), or nothing when cancelled.
std::optional<std::string> ask_save_file(const Widget& parent, std::string_view title,
                                         std::string_view initial_file, std::string_view default_extension,
                                         const std::vector<FileType>& file_types);

}  // namespace deskmora::ui
