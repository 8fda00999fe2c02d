#include "console/ui/dialogs.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "console/log/log.h"
#include "console/ui/command.h"
#include "console/ui/stock_dialogs.h"
#include "console/ui/text_fit.h"

namespace deskmora::ui {

namespace {

// The main window refuses to start without the catalog (require_dialogs);
// should it fail later all the same, the dialog still opens in Tk's English
// words, and the log says why.
void prepare_dialogs(Interp& interp) {
  try {
    prepare_stock_dialogs(interp);
  } catch (const TclError& error) {
    logging::report(std::string("the dialogs' Thai words cannot be set up: ") + error.what());
  }
}

// The catalog's word, or the English one when there is no catalog.
std::string button_text(Interp& interp, std::string_view english) {
  try {
    return stock_button_text(interp, english);
  } catch (const TclError&) {
    return std::string(english);
  }
}

// Tk's own message box, which tk_messageBox is on X11, on every system:
// Windows' native box speaks the system's language and draws in the
// system's font, so an English Windows showed "OK", "Yes" and "No" beside
// the console's Thai prompts.
constexpr const char* MESSAGE_BOX_COMMAND = "::tk::MessageBox";

std::string message_box(const Widget& parent, std::string_view icon, std::string_view type, std::string_view title,
                        std::string_view message, std::string_view default_button = {}) {
  prepare_dialogs(parent.interp());
  std::vector<TclObj> words{MESSAGE_BOX_COMMAND, "-parent", parent.path(), "-icon", TclObj(icon), "-type", TclObj(type),
                            "-title", from_utf8(title), "-message", from_utf8(message)};
  if (!default_button.empty()) {
    words.emplace_back("-default");
    words.emplace_back(default_button);
  }
  try {
    return parent.interp().call(words).str();
  } catch (const TclError&) {
    return {};
  }
}

}  // namespace

void require_dialogs(Interp& interp) {
  try {
    prepare_stock_dialogs(interp);
  } catch (const TclError& error) {
    throw std::runtime_error(std::string("the dialogs cannot be prepared (is Tcl's msgcat module shipped?): ") +
                             error.what());
  }
}

void show_info(const Widget& parent, std::string_view title, std::string_view message) {
  message_box(parent, "info", "ok", title, message);
}

void show_warning(const Widget& parent, std::string_view title, std::string_view message) {
  message_box(parent, "warning", "ok", title, message);
}

void show_error(const Widget& parent, std::string_view title, std::string_view message) {
  message_box(parent, "error", "ok", title, message);
}

void show_box(const Widget& parent, BoxKind kind, std::string_view title, std::string_view message) {
  switch (kind) {
    case BoxKind::info:
      show_info(parent, title, message);
      break;
    case BoxKind::warning:
      show_warning(parent, title, message);
      break;
    case BoxKind::error:
      show_error(parent, title, message);
      break;
  }
}

bool ask_yes_no(const Widget& parent, std::string_view title, std::string_view message,
                DefaultAnswer default_answer) {
  return message_box(parent, "question", "yesno", title, message,
                     default_answer == DefaultAnswer::no ? "no" : "yes") == "yes";
}

std::string box_line(Interp& interp, std::string_view utf8) {
  const std::string line = cut_text(utf8, BOX_LINE_CODE_POINTS);
  try {
    return fit_text(line, BOX_TEXT_WIDTH, BOX_LINE_ROWS, tk_measure(interp, dialog_message_font())).text;
  } catch (const TclError&) {
    // No font to measure with: the code points alone bound it.
    return line;
  }
}

std::string text_prompt_path(const Widget& parent) { return parent.child_path("deskmora_text_prompt"); }

std::optional<std::string> ask_text(const Widget& parent, std::string_view title, std::string_view message,
                                    const TextPromptOptions& options) {
  Interp& interp = parent.interp();
  interp.assert_ui_thread();
  if (!parent.exists()) return std::nullopt;
  const std::string path = text_prompt_path(parent);
  // A prompt opened from inside another one's nested loop (a timer) waits
  // its turn rather than taking the other's window.
  if (Widget(interp, path).exists()) return std::nullopt;

  prepare_dialogs(interp);

  std::optional<std::string> answer;
  Widget dialog = Widget::create("toplevel", parent, "deskmora_text_prompt");
  Widget entry(interp, dialog.child_path("entry"));
  Command accept(interp, [&] {
    answer = to_utf8(entry.call({"get"}).get());
    dialog.destroy();
  });
  Command cancel(interp, [&] { dialog.destroy(); });

  try {
    // Hidden while it is built, then centred over its parent.
    interp.call({"wm", "withdraw", dialog.path()});
    interp.call({"wm", "title", dialog.path(), from_utf8(title)});
    interp.call({"wm", "transient", dialog.path(), parent.winfo("toplevel")});
    interp.call({"wm", "resizable", dialog.path(), 0, 0});
    interp.call({"wm", "protocol", dialog.path(), "WM_DELETE_WINDOW", cancel.name_obj()});
    Widget body = Widget::create("frame", dialog, "body", {{"-padx", 16}, {"-pady", 12}});
    body.pack({{"-fill", "both"}, {"-expand", 1}});
    Widget label(interp, dialog.child_path("message"));
    interp.call({"label", label.path(), "-text", from_utf8(message), "-justify", "left", "-anchor", "w"});
    label.pack({{"-in", body.path()}, {"-fill", "x"}, {"-pady", TclObj::list({0, 8})}});
    Options entry_options{{"-width", 36}};
    if (options.masked) entry_options.emplace_back("-show", from_utf8("•"));
    interp.call({"entry", entry.path()});
    entry.configure(entry_options);
    entry.pack({{"-in", body.path()}, {"-fill", "x"}, {"-ipady", 3}});
    if (!options.initial_text.empty()) {
      entry.call({"insert", 0, from_utf8(options.initial_text)});
      entry.call({"selection", "range", 0, "end"});
    }
    Widget buttons = Widget::create("frame", dialog, "buttons");
    buttons.pack({{"-in", body.path()}, {"-anchor", "e"}, {"-pady", TclObj::list({10, 0})}});
    Widget ok(interp, dialog.child_path("ok"));
    // The stock dialogs' words and font, so the prompt reads like the boxes.
    interp.call({"button", ok.path(), "-text", from_utf8(button_text(interp, "OK")), "-font",
                 dialog_button_font(), "-width", 8, "-default", "active", "-command", accept.name_obj()});
    Widget cancel_button(interp, dialog.child_path("cancel"));
    interp.call({"button", cancel_button.path(), "-text", from_utf8(button_text(interp, "Cancel")), "-font",
                 dialog_button_font(), "-width", 8, "-command", cancel.name_obj()});
    ok.pack({{"-in", buttons.path()}, {"-side", "left"}, {"-padx", 4}});
    cancel_button.pack({{"-in", buttons.path()}, {"-side", "left"}, {"-padx", 4}});
    interp.call({"bind", dialog.path(), "<Return>", accept.name_obj()});
    interp.call({"bind", dialog.path(), "<KP_Enter>", accept.name_obj()});
    interp.call({"bind", dialog.path(), "<Escape>", cancel.name_obj()});

    interp.call({"::tk::PlaceWindow", dialog.path(), "widget", parent.path()});
    // A grab on a window that is not yet viewable fails, so wait until it is.
    interp.call({"tkwait", "visibility", dialog.path()});
    interp.call({"grab", "set", dialog.path()});
#ifdef _WIN32
    // The prompt takes the keyboard itself: when the one before it (the key,
    // then its confirmation) closed, Windows gave the keyboard back to the
    // main window and left this one without it, so the teacher's typing went
    // nowhere. It opens only at the teacher's doing or at the first start.
    interp.call({"focus", "-force", entry.path()});
#else
    interp.call({"focus", entry.path()});
#endif
    interp.call({"tkwait", "window", dialog.path()});
  } catch (const TclError&) {
    // The dialog or its parent went away mid-way (the main window closing).
    dialog.destroy();
    return std::nullopt;
  }
  dialog.destroy();
  return answer;
}

std::optional<std::string> ask_save_file(const Widget& parent, std::string_view title,
                                         std::string_view initial_file, std::string_view default_extension,
                                         const std::vector<FileType>& file_types) {
  std::vector<TclObj> types;
  for (const FileType& type : file_types) {
    types.push_back(TclObj::list({from_utf8(type.label), from_utf8(type.pattern)}));
  }
  prepare_dialogs(parent.interp());
  try {
    std::string path = to_utf8(parent.interp()
                                   .call({"tk_getSaveFile", "-parent", parent.path(), "-title", from_utf8(title),
                                          "-initialfile", from_utf8(initial_file), "-defaultextension",
                                          from_utf8(default_extension), "-filetypes", TclObj::list(types)})
                                   .get());
    if (path.empty()) return std::nullopt;
    return path;
  } catch (const TclError&) {
    return std::nullopt;
  }
}

}  // namespace deskmora::ui
