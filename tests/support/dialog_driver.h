// Answers the modal dialogs of a test through their own widgets. Modal
// dialogs run a nested event loop, so the driver acts from a timer that the
// nested loop serves, one scripted step per dialog that appears.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/ui/dialogs.h"
#include "console/ui/interp.h"
#include "console/ui/timer.h"
#include "console/ui/widget.h"

namespace deskmora::testing {

struct DialogStep {
  enum class Kind { answer_prompt, cancel_prompt, close_prompt, dismiss_box, answer_yes, answer_no, press_return, run };
  Kind kind;
  std::string text;                 // typed into the prompt
  std::function<void()> action{};   // for run: called while a prompt or box is open
};

inline DialogStep answer(std::string text) { return {DialogStep::Kind::answer_prompt, std::move(text)}; }
inline DialogStep cancel() { return {DialogStep::Kind::cancel_prompt, {}}; }
inline DialogStep close_button() { return {DialogStep::Kind::close_prompt, {}}; }
inline DialogStep dismiss() { return {DialogStep::Kind::dismiss_box, {}}; }
// The two buttons of a yes/no question.
inline DialogStep yes() { return {DialogStep::Kind::answer_yes, {}}; }
inline DialogStep no() { return {DialogStep::Kind::answer_no, {}}; }
// Return on a box, as the teacher's keyboard gives it: the button that has
// the keyboard answers (give the application the display's focus first, as
// the teacher's click on the window does).
inline DialogStep press_return() { return {DialogStep::Kind::press_return, {}}; }
inline DialogStep while_prompt_open(std::function<void()> action) {
  return {DialogStep::Kind::run, {}, std::move(action)};
}
// Runs `action` while a box is open and leaves it open for the next step.
inline DialogStep while_box_open(std::function<void()> action) {
  return {DialogStep::Kind::run, {}, std::move(action)};
}

// A button of a dialog as it was shown: its text and the font it is drawn in
// (a ttk button's font is its style's).
struct SeenButton {
  std::string text;
  std::string font;
};

// What the driver saw, in order: "prompt: <message>" or "<icon> box: <message>".
struct SeenDialog {
  std::string description;
  std::string title;
  std::string show;  // the prompt field's -show option
  std::chrono::steady_clock::time_point when;
  std::vector<SeenButton> buttons{};  // left to right
  std::string message_font{};
  std::string parent{};  // the window a box stands over ("." for the main window)
  std::string focus{};   // the widget that had the keyboard when it was seen
};

class DialogDriver {
 public:
  // Each dialog is answered once it has been open for `linger`.
  DialogDriver(ui::Interp& interp, std::vector<DialogStep> steps,
               std::chrono::milliseconds linger = std::chrono::milliseconds(0))
      : interp_(interp), steps_(steps.begin(), steps.end()), linger_(linger) {
    tick();
  }

  bool done() const { return steps_.empty(); }
  const std::vector<SeenDialog>& seen() const { return seen_; }
  // Dialogs that appeared after the script ran out.
  int unexpected() const { return unexpected_; }

 private:
  // A box over `parent`, as tk_messageBox names it.
  static std::string box_over(const std::string& parent) {
    return parent == "." ? std::string(".__tk__messagebox") : parent + ".__tk__messagebox";
  }

  // The first box open over the main window or any other toplevel.
  std::string open_box() const {
    if (open(box_over("."))) return box_over(".");
    try {
      ui::TclObj children = interp_.call({"winfo", "children", "."});
      int count = 0;
      Tcl_Obj** items = nullptr;
      Tcl_ListObjGetElements(nullptr, children.get(), &count, &items);
      for (int i = 0; i < count; ++i) {
        const std::string path = ui::TclObj(items[i]).str();
        if (interp_.call({"winfo", "toplevel", path}).str() == path && open(box_over(path))) return box_over(path);
      }
    } catch (const ui::TclError&) {
    }
    return {};
  }

  bool open(const std::string& path) const {
    try {
      return interp_.call({"winfo", "exists", path}).str() == "1" &&
             interp_.call({"winfo", "ismapped", path}).str() == "1";
    } catch (const ui::TclError&) {
      return false;
    }
  }

  std::string text_of(const std::string& path) const { return ui::to_utf8(interp_.call({path, "cget", "-text"}).get()); }

  std::string font_of(const std::string& path) const {
    if (interp_.call({"winfo", "class", path}).str() != "TButton") return interp_.call({path, "cget", "-font"}).str();
    std::string style = interp_.call({path, "cget", "-style"}).str();
    if (style.empty()) style = "TButton";
    return interp_.call({"ttk::style", "lookup", style, "-font"}).str();
  }

  // The buttons among `dialog`'s children, in the order they were made
  // (left to right in both kinds of dialog).
  std::vector<SeenButton> buttons_of(const std::string& dialog) const {
    std::vector<SeenButton> buttons;
    ui::TclObj children = interp_.call({"winfo", "children", dialog});
    int count = 0;
    Tcl_Obj** items = nullptr;
    Tcl_ListObjGetElements(nullptr, children.get(), &count, &items);
    for (int i = 0; i < count; ++i) {
      const std::string path = ui::TclObj(items[i]).str();
      const std::string kind = interp_.call({"winfo", "class", path}).str();
      if (kind == "Button" || kind == "TButton") buttons.push_back({text_of(path), font_of(path)});
    }
    return buttons;
  }

  void tick() {
    std::string prompt = ui::text_prompt_path(ui::Widget::root(interp_));
    bool prompt_open = open(prompt) && open(prompt + ".entry");
    const std::string box = open_box();
    bool box_open = !box.empty();
    if (!prompt_open && !box_open) {
      first_seen_.reset();
    } else if (!steps_.empty()) {
      auto now = std::chrono::steady_clock::now();
      if (!first_seen_) first_seen_ = now;
      if (now - *first_seen_ < linger_) {
        timer_.start(5, [this] { tick(); });
        return;
      }
      first_seen_.reset();
    }
    if ((prompt_open || box_open) && steps_.empty()) {
      ++unexpected_;
      // Leave nothing hanging: a stray dialog would block the test.
      if (box_open && !interp_.try_call({box + ".ok", "invoke"})) {
        interp_.try_call({box + ".no", "invoke"});
      }
      if (prompt_open) interp_.try_call({prompt + ".cancel", "invoke"});
    } else if (box_open) {
      // Return goes where the keyboard is: the box takes it once its
      // FocusIn has come (a second at most, else Return goes where it is).
      const std::string focus = interp_.call({"focus", "-displayof", box}).str();
      if (steps_.front().kind == DialogStep::Kind::press_return && focus.rfind(box, 0) != 0 &&
          ++focus_waits_ < 200) {
        timer_.start(5, [this] { tick(); });
        return;
      }
      focus_waits_ = 0;
      std::string icon = interp_.call({box + ".bitmap", "cget", "-image"}).str();
      icon = icon.substr(icon.rfind(':') + 1);  // ::tk::icons::warning -> warning
      SeenDialog saw{icon + " box: " + text_of(box + ".msg"),
                     ui::to_utf8(interp_.call({"wm", "title", box}).get()), "", std::chrono::steady_clock::now()};
      saw.buttons = buttons_of(box);
      saw.message_font = font_of(box + ".msg");
      saw.parent = box == box_over(".") ? "." : box.substr(0, box.rfind('.'));
      // Where the keyboard goes: the application's focus when it has the
      // display's, else where the box would put it once it comes.
      saw.focus = interp_.call({"focus", "-displayof", box}).str();
      if (saw.focus.empty()) saw.focus = interp_.call({"focus", "-lastfor", box}).str();
      seen_.push_back(saw);
      DialogStep step = steps_.front();
      steps_.pop_front();
      if (step.kind == DialogStep::Kind::dismiss_box) {
        interp_.call({box + ".ok", "invoke"});
      } else if (step.kind == DialogStep::Kind::answer_yes || step.kind == DialogStep::Kind::answer_no) {
        interp_.call({box + (step.kind == DialogStep::Kind::answer_yes ? ".yes" : ".no"), "invoke"});
      } else if (step.kind == DialogStep::Kind::press_return) {
        interp_.call({"event", "generate", saw.focus, "<KeyPress-Return>"});
      } else if (step.kind == DialogStep::Kind::run) {
        step.action();
      } else {
        seen_.back().description += " (script expected a prompt)";
        interp_.try_call({box + ".ok", "invoke"});
      }
    } else if (prompt_open) {
      SeenDialog saw{"prompt: " + text_of(prompt + ".message"), ui::to_utf8(interp_.call({"wm", "title", prompt}).get()),
                     ui::to_utf8(interp_.call({prompt + ".entry", "cget", "-show"}).get()),
                     std::chrono::steady_clock::now()};
      saw.buttons = buttons_of(prompt);
      saw.message_font = font_of(prompt + ".message");
      seen_.push_back(saw);
      DialogStep step = steps_.front();
      steps_.pop_front();
      switch (step.kind) {
        case DialogStep::Kind::answer_prompt:
          interp_.call({prompt + ".entry", "delete", 0, "end"});
          interp_.call({prompt + ".entry", "insert", 0, ui::from_utf8(step.text)});
          interp_.call({prompt + ".ok", "invoke"});
          break;
        case DialogStep::Kind::cancel_prompt:
          interp_.call({prompt + ".cancel", "invoke"});
          break;
        case DialogStep::Kind::close_prompt: {
          // What the title bar's close button runs.
          ui::TclObj handler = interp_.call({"wm", "protocol", prompt, "WM_DELETE_WINDOW"});
          interp_.call({handler});
          break;
        }
        case DialogStep::Kind::run:
          step.action();
          break;
        case DialogStep::Kind::dismiss_box:
        case DialogStep::Kind::answer_yes:
        case DialogStep::Kind::answer_no:
        case DialogStep::Kind::press_return:
          seen_.back().description += " (script expected a box)";
          interp_.try_call({prompt + ".cancel", "invoke"});
          break;
      }
    }
    timer_.start(5, [this] { tick(); });
  }

  ui::Interp& interp_;
  std::deque<DialogStep> steps_;
  std::vector<SeenDialog> seen_;
  int unexpected_ = 0;
  int focus_waits_ = 0;
  std::chrono::milliseconds linger_;
  std::optional<std::chrono::steady_clock::time_point> first_seen_;
  ui::Timer timer_;
};

}  // namespace deskmora::testing
