#include "console/ui/keyboard_focus.h"

#include <map>
#include <memory>
#include <string>

#include "console/ui/command.h"

namespace deskmora::ui {

namespace {

constexpr const char* ASSOC_KEY = "deskmora::focus_ring";
constexpr const char* SIDES[] = {"top", "bottom", "left", "right"};

std::string ring_path(const std::string& toplevel, const char* side) {
  return (toplevel == "." ? std::string(".") : toplevel + ".") + "__focus_ring_" + side;
}

class FocusRing {
 public:
  explicit FocusRing(Interp& interp) : interp_(interp) {
    tab_ = std::make_unique<Command>(interp, [this](std::span<Tcl_Obj* const> args) {
      if (args.size() == 1) on_tab(to_utf8(args[0]));
      return Flow::proceed;
    });
    focus_in_ = std::make_unique<Command>(interp, [this](std::span<Tcl_Obj* const> args) {
      if (args.size() == 1 && keyboard_) show(to_utf8(args[0]));
      return Flow::proceed;
    });
    pointer_ = std::make_unique<Command>(interp, [this](std::span<Tcl_Obj* const>) {
      keyboard_ = false;
      hide_all();
      return Flow::proceed;
    });
    // Added after Tk's own bindings of the tag (the "+"): its traversal
    // moves the focus first, then the ring follows.
    for (const char* sequence : {"<<NextWindow>>", "<<PrevWindow>>"})
      interp.call({"bind", "all", sequence, TclObj("+" + tab_->name() + " %W")});
    interp.call({"bind", "all", "<FocusIn>", TclObj("+" + focus_in_->name() + " %W")});
    interp.call({"bind", "all", "<ButtonPress>", TclObj("+" + pointer_->name())});
  }

  std::string target(const std::string& toplevel) const {
    const auto found = targets_.find(toplevel);
    if (found == targets_.end()) return {};
    try {
      if (interp_.call({"winfo", "exists", found->second}).str() != "1") return {};
      if (interp_.call({"winfo", "manager", ring_path(toplevel, "top")}).str() != "place") return {};
    } catch (const TclError&) {
      return {};
    }
    return found->second;
  }

 private:
  void on_tab(const std::string& from) {
    keyboard_ = true;
    try {
      // Where Tk's traversal put the focus of this window; it is recorded
      // even while another application holds the display's focus.
      const std::string toplevel = interp_.call({"winfo", "toplevel", from}).str();
      show(interp_.call({"focus", "-lastfor", toplevel}).str());
    } catch (const TclError&) {
      // The window went with the key.
    }
  }

  void show(const std::string& widget) {
    try {
      if (widget.empty() || interp_.call({"winfo", "exists", widget}).str() != "1") return;
      const std::string toplevel = interp_.call({"winfo", "toplevel", widget}).str();
      if (toplevel == widget) return;
      for (const char* side : SIDES) {
        const std::string ring = ring_path(toplevel, side);
        if (interp_.call({"winfo", "exists", ring}).str() != "1")
          interp_.call({"frame", ring, "-bg", FOCUS_RING, "-borderwidth", 0, "-highlightthickness", 0,
                        "-takefocus", 0});
      }
      const int w = FOCUS_RING_WIDTH;
      interp_.call({"place", ring_path(toplevel, "top"), "-in", widget, "-bordermode", "ignore", "-x", 0, "-y", 0, "-relwidth", 1.0,
                    "-height", w, "-width", 0, "-relheight", 0.0, "-relx", 0.0, "-rely", 0.0});
      interp_.call({"place", ring_path(toplevel, "bottom"), "-in", widget, "-bordermode", "ignore", "-x", 0, "-y", -w, "-rely", 1.0,
                    "-relwidth", 1.0, "-height", w, "-width", 0, "-relheight", 0.0, "-relx", 0.0});
      interp_.call({"place", ring_path(toplevel, "left"), "-in", widget, "-bordermode", "ignore", "-x", 0, "-y", 0, "-width", w,
                    "-relheight", 1.0, "-height", 0, "-relwidth", 0.0, "-relx", 0.0, "-rely", 0.0});
      interp_.call({"place", ring_path(toplevel, "right"), "-in", widget, "-bordermode", "ignore", "-x", -w, "-relx", 1.0, "-y", 0,
                    "-width", w, "-relheight", 1.0, "-height", 0, "-relwidth", 0.0, "-rely", 0.0});
      for (const char* side : SIDES) interp_.call({"raise", ring_path(toplevel, side)});
      targets_[toplevel] = widget;
    } catch (const TclError&) {
      // A widget outside the placer's reach (another toplevel's) gets none.
    }
  }

  void hide_all() {
    for (const auto& [toplevel, widget] : targets_) {
      for (const char* side : SIDES) interp_.try_call({"place", "forget", ring_path(toplevel, side)});
    }
    targets_.clear();
  }

  Interp& interp_;
  bool keyboard_ = false;
  std::map<std::string, std::string> targets_;  // toplevel -> the widget ringed
  std::unique_ptr<Command> tab_;
  std::unique_ptr<Command> focus_in_;
  std::unique_ptr<Command> pointer_;
};

void delete_ring(ClientData data, Tcl_Interp*) { delete static_cast<FocusRing*>(data); }

FocusRing* ring_of(Interp& interp) {
  return static_cast<FocusRing*>(Tcl_GetAssocData(interp.raw(), ASSOC_KEY, nullptr));
}

}  // namespace

void install_focus_ring(Interp& interp) {
  interp.assert_ui_thread();
  if (ring_of(interp) != nullptr) return;
  Tcl_SetAssocData(interp.raw(), ASSOC_KEY, delete_ring, new FocusRing(interp));
}

std::string focus_ring_target(Interp& interp, const std::string& toplevel) {
  const FocusRing* ring = ring_of(interp);
  return ring ? ring->target(toplevel) : std::string();
}

void follow_tab_order(const std::vector<Widget>& siblings) {
  for (const Widget& widget : siblings) widget.interp().call({"raise", widget.path()});
}

}  // namespace deskmora::ui
