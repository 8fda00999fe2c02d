#include "console/ui/keyboard_focus.h"

#include <algorithm>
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
      if (args.size() == 2) on_tab(to_utf8(args[1]), to_utf8(args[0]) == "next");
      return Flow::stop;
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
    // In place of Tk's own traversal, which follows the order the widgets
    // were made in (a row packed from the right went right to left).
    interp.call({"bind", "all", "<<NextWindow>>", TclObj(tab_->name() + " next %W")});
    interp.call({"bind", "all", "<<PrevWindow>>", TclObj(tab_->name() + " prev %W")});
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
  void on_tab(const std::string& from, bool forward) {
    keyboard_ = true;
    try {
      const std::string toplevel = interp_.call({"winfo", "toplevel", from}).str();
      const std::vector<std::string> order = reading_order(interp_, toplevel);
      if (order.empty()) return;
      // The window's focus, recorded even while another application holds
      // the display's.
      const std::string current = interp_.call({"focus", "-lastfor", toplevel}).str();
      const auto at = std::find(order.begin(), order.end(), current);
      std::size_t next = 0;
      if (at == order.end()) {
        next = forward ? 0 : order.size() - 1;
      } else {
        const auto index = static_cast<std::size_t>(at - order.begin());
        next = forward ? (index + 1) % order.size() : (index + order.size() - 1) % order.size();
      }
      // Tk's own step: the focus, and an entry's text selected.
      interp_.call({"tk::TabToWindow", order[next]});
      show(order[next]);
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

}  // namespace

std::vector<std::string> reading_order(Interp& interp, const std::string& toplevel) {
  // Tk's own round of the widgets that take the focus (tk_focusNext knows
  // which do), then sorted as the window reads.
  struct Box {
    std::string path;
    int x, y, bottom;
  };
  std::vector<Box> boxes;
  std::string at = toplevel;
  for (int step = 0; step < 1000; ++step) {
    at = interp.call({"tk_focusNext", at}).str();
    if (at.empty() || at == toplevel || (!boxes.empty() && at == boxes.front().path)) break;
    if (interp.call({"winfo", "toplevel", at}).str() != toplevel) continue;
    const int y = std::stoi(interp.call({"winfo", "rooty", at}).str());
    boxes.push_back({at, std::stoi(interp.call({"winfo", "rootx", at}).str()), y,
                     y + std::stoi(interp.call({"winfo", "height", at}).str())});
  }
  std::stable_sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.y < b.y; });
  // Rows: a widget that starts above the bottom of the row so far shares it.
  std::vector<std::vector<Box>> rows;
  int row_bottom = 0;
  for (Box& box : boxes) {
    if (rows.empty() || box.y >= row_bottom) {
      rows.emplace_back();
      row_bottom = box.bottom;
    } else {
      row_bottom = std::max(row_bottom, box.bottom);
    }
    rows.back().push_back(std::move(box));
  }
  std::vector<std::string> order;
  for (std::vector<Box>& row : rows) {
    std::stable_sort(row.begin(), row.end(), [](const Box& a, const Box& b) { return a.x < b.x; });
    for (Box& box : row) order.push_back(std::move(box.path));
  }
  return order;
}

namespace {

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

}  // namespace deskmora::ui
