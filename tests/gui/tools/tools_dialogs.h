// Answers the modal dialogs of the tools windows through their own widgets:
// message boxes over any window, the device picker and Tk's save-file
// dialog. Modal dialogs run a nested event loop, so the driver acts from a
// Tcl timer that the nested loop serves, one scripted step per dialog.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/app/tools/device_picker.h"
#include "console/ui/interp.h"
#include "console/ui/timer.h"
#include "console/ui/widget.h"

namespace deskmora::testing {

struct ToolStep {
  enum class Kind { box, pick, double_click, pick_nothing, cancel_picker, close_picker, save_as, cancel_save, meanwhile };
  Kind kind;
  std::string text{};  // box: the button ("ok", "yes", "no"); save_as: the path typed
  int index = 0;     // pick, double_click: the entry
  std::function<void()> action{};
};

inline ToolStep press(std::string button) { return {ToolStep::Kind::box, std::move(button)}; }
inline ToolStep pick(int index) { return {ToolStep::Kind::pick, {}, index}; }
inline ToolStep double_click(int index) { return {ToolStep::Kind::double_click, {}, index}; }
// "เลือกตำแหน่งนี้" with no entry selected: the picker must stay open.
inline ToolStep pick_nothing() { return {ToolStep::Kind::pick_nothing}; }
inline ToolStep cancel_picker() { return {ToolStep::Kind::cancel_picker}; }
inline ToolStep close_picker() { return {ToolStep::Kind::close_picker}; }
inline ToolStep save_as(std::string path) { return {ToolStep::Kind::save_as, std::move(path)}; }
inline ToolStep cancel_save() { return {ToolStep::Kind::cancel_save}; }
// Runs `action` while a dialog is open, then goes on with the next step.
inline ToolStep meanwhile(std::function<void()> action) { return {ToolStep::Kind::meanwhile, {}, 0, std::move(action)}; }

class ToolsDialogDriver {
 public:
  ToolsDialogDriver(ui::Interp& interp, std::vector<ToolStep> steps)
      : interp_(interp), steps_(steps.begin(), steps.end()) {
    tick();
  }

  bool done() const { return steps_.empty(); }
  // In order: "<icon> box over <parent>: <title>: <message>",
  // "picker <title>: [selected] entry | entry ...", "save <title>: <file name> (<type>)".
  const std::vector<std::string>& seen() const { return seen_; }
  int unexpected() const { return unexpected_; }

 private:
  bool open(const std::string& path) const {
    try {
      return interp_.call({"winfo", "exists", path}).str() == "1" &&
             interp_.call({"winfo", "ismapped", path}).str() == "1";
    } catch (const ui::TclError&) {
      return false;
    }
  }
  std::string text(std::initializer_list<ui::TclObj> words) const { return ui::to_utf8(interp_.call(words).get()); }
  static std::string child(const std::string& parent, const char* name) {
    return parent == "." ? std::string(".") + name : parent + "." + name;
  }

  // "." and its toplevels, and the save dialogs over them (which own the
  // box asking to overwrite a file).
  std::vector<std::string> parents() const {
    std::vector<std::string> out{"."};
    try {
      ui::TclObj children = interp_.call({"winfo", "children", "."});
      int count = 0;
      Tcl_Obj** items = nullptr;
      Tcl_ListObjGetElements(nullptr, children.get(), &count, &items);
      for (int i = 0; i < count; ++i) {
        std::string path = ui::to_utf8(items[i]);
        if (text({"winfo", "toplevel", path}) == path) out.push_back(path);
      }
    } catch (const ui::TclError&) {
    }
    const std::size_t tops = out.size();
    for (std::size_t i = 0; i < tops; ++i) out.push_back(child(out[i], "__tk_filedialog"));
    return out;
  }

  void tick() {
    std::string box, picker, save;
    for (const std::string& parent : parents()) {
      if (box.empty() && open(child(parent, "__tk__messagebox"))) box = child(parent, "__tk__messagebox");
      // The picker is ready for the teacher once it holds the grab (its
      // focus is set by then).
      const std::string over = DevicePicker::path_over(ui::Widget(interp_, parent));
      if (picker.empty() && open(over) && text({"grab", "current"}) == over) picker = over;
      if (save.empty() && open(child(parent, "__tk_filedialog"))) save = child(parent, "__tk_filedialog");
    }
    const bool any = !box.empty() || !picker.empty() || !save.empty();
    if (any && steps_.empty()) {
      ++unexpected_;
      // Leave nothing hanging: a stray dialog would block the test.
      if (!box.empty()) {
        seen_.push_back("unexpected box: " + text({box + ".msg", "cget", "-text"}));
        for (const char* b : {".ok", ".no", ".cancel"}) interp_.try_call({box + b, "invoke"});
      } else if (!picker.empty()) {
        seen_.push_back("unexpected picker");
        interp_.try_call({picker + ".buttons.cancel", "invoke"});
      } else {
        seen_.push_back("unexpected save dialog");
        interp_.try_call({save + ".contents.f2.cancel", "invoke"});
      }
    } else if (any) {
      ToolStep step = steps_.front();
      steps_.pop_front();
      if (step.kind == ToolStep::Kind::meanwhile) {
        step.action();
      } else if (!box.empty()) {
        answer_box(box, step);
      } else if (!picker.empty()) {
        answer_picker(picker, step);
      } else {
        answer_save(save, step);
      }
    }
    timer_.start(5, [this] { tick(); });
  }

  void answer_box(const std::string& box, const ToolStep& step) {
    std::string icon = text({box + ".bitmap", "cget", "-image"});
    icon = icon.substr(icon.rfind(':') + 1);  // ::tk::icons::warning -> warning
    std::string parent = box.substr(0, box.rfind('.'));
    seen_.push_back(icon + " box over " + (parent.empty() ? "." : parent) + ": " + text({"wm", "title", box}) + ": " +
                    text({box + ".msg", "cget", "-text"}));
    if (step.kind != ToolStep::Kind::box) {
      seen_.back() += " (script expected another dialog)";
      for (const char* b : {".ok", ".no", ".cancel"}) interp_.try_call({box + b, "invoke"});
      return;
    }
    interp_.call({box + "." + step.text, "invoke"});
  }

  void answer_picker(const std::string& picker, const ToolStep& step) {
    const std::string list = picker + ".list";
    std::string line = "picker " + text({"wm", "title", picker}) + ": [" + text({list, "curselection"}) + "]";
    ui::TclObj entries = interp_.call({list, "get", 0, "end"});
    int count = 0;
    Tcl_Obj** items = nullptr;
    Tcl_ListObjGetElements(nullptr, entries.get(), &count, &items);
    for (int i = 0; i < count; ++i) line += (i == 0 ? " " : " | ") + ui::to_utf8(items[i]);
    seen_.push_back(line);
    switch (step.kind) {
      case ToolStep::Kind::pick:
        interp_.call({list, "selection", "clear", 0, "end"});
        interp_.call({list, "selection", "set", step.index});
        interp_.call({picker + ".buttons.choose", "invoke"});
        break;
      case ToolStep::Kind::double_click: {
        // Two clicks on the entry, as the teacher's mouse makes them, once
        // the list has its size.
        interp_.call({"update", "idletasks"});
        interp_.call({list, "see", step.index});
        ui::TclObj box = interp_.call({list, "bbox", step.index});
        Tcl_Obj** xy = nullptr;
        int n = 0;
        Tcl_ListObjGetElements(nullptr, box.get(), &n, &xy);
        const std::string x = ui::to_utf8(xy[0]), y = ui::to_utf8(xy[1]);
        for (int click = 0; click < 2; ++click) {

          interp_.call({"event", "generate", list, "<ButtonPress-1>", "-x", x, "-y", y});
          if (open(picker)) interp_.call({"event", "generate", list, "<ButtonRelease-1>", "-x", x, "-y", y});
        }
        break;
      }
      case ToolStep::Kind::pick_nothing:
        interp_.call({list, "selection", "clear", 0, "end"});
        interp_.call({picker + ".buttons.choose", "invoke"});
        break;
      case ToolStep::Kind::cancel_picker:
        interp_.call({picker + ".buttons.cancel", "invoke"});
        break;
      case ToolStep::Kind::close_picker: {
        // What the title bar's close button runs.
        ui::TclObj handler = interp_.call({"wm", "protocol", picker, "WM_DELETE_WINDOW"});
        interp_.call({handler});
        break;
      }
      default:
        seen_.back() += " (script expected another dialog)";
        interp_.call({picker + ".buttons.cancel", "invoke"});
    }
  }

  void answer_save(const std::string& dialog, const ToolStep& step) {
    const std::string entry = dialog + ".contents.f2.ent";
    seen_.push_back("save " + text({"wm", "title", dialog}) + ": " + text({entry, "get"}) + " (" +
                    text({dialog + ".contents.f2.menu", "cget", "-text"}) + ")");
    if (step.kind == ToolStep::Kind::save_as) {
      interp_.call({entry, "delete", 0, "end"});
      interp_.call({entry, "insert", 0, ui::from_utf8(step.text)});
      interp_.call({dialog + ".contents.f2.ok", "invoke"});
    } else {
      if (step.kind != ToolStep::Kind::cancel_save) seen_.back() += " (script expected another dialog)";
      interp_.call({dialog + ".contents.f2.cancel", "invoke"});
    }
  }

  ui::Interp& interp_;
  std::deque<ToolStep> steps_;
  std::vector<std::string> seen_;
  int unexpected_ = 0;
  ui::Timer timer_;
};

}  // namespace deskmora::testing
