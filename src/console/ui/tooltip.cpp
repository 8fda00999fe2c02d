#include "console/ui/tooltip.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

#include "console/ui/theme.h"

namespace deskmora::ui {
namespace {

// Where the box stands from the pointer: below and to the right of it, clear
// of the cursor's arrow.
constexpr int POINTER_OFFSET_X = 12;
constexpr int POINTER_OFFSET_Y = 18;
// A whole student name or address fits on one line; longer texts wrap.
constexpr int WRAP_PX = 640;

int to_int(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

Tooltip::Tooltip(Interp& interp, std::string widget_path, TimerScheduler& timers)
    : interp_(interp), widget_(std::move(widget_path)), timer_(timers) {
  enter_ = Binding::plain(interp_, widget_, "<Enter>", [this] {
    if (!text_.empty()) timer_.start(DELAY_MS, [this] { _show(); });
    return Flow::proceed;
  });
  leave_ = Binding::plain(interp_, widget_, "<Leave>", [this] {
    _hide();
    return Flow::proceed;
  });
  // A click means the teacher is acting on the widget, not reading it.
  press_ = Binding::plain(interp_, widget_, "<ButtonPress>", [this] {
    _hide();
    return Flow::proceed;
  });
}

Tooltip::~Tooltip() { _hide(); }

void Tooltip::set_text(const std::string& utf8) {
  if (utf8 == text_) return;
  text_ = utf8;
  if (text_.empty()) {
    _hide();
  } else if (!window_.empty()) {
    interp_.try_call({window_ + ".text", "configure", "-text", from_utf8(text_)});
  }
}

void Tooltip::_show() {
  if (text_.empty() || !window_.empty()) return;
  if (interp_.call({"winfo", "exists", widget_}).str() != "1") return;
  static std::atomic<unsigned long long> counter{0};
  const std::string path = ".deskmora_tooltip" + std::to_string(++counter);
  interp_.call({"toplevel", path, "-bg", CARD_BORDER_SELECTED, "-borderwidth", 0, "-highlightthickness", 0});
  window_ = path;
  interp_.call({"wm", "overrideredirect", path, 1});
  Widget label = Widget::create("label", Widget(interp_, path), "text",
                                {{"-text", from_utf8(text_)},
                                 {"-bg", FIELD},
                                 {"-fg", TEXT},
                                 {"-font", font(FONT_THAI, 15)},
                                 {"-justify", "left"},
                                 {"-wraplength", WRAP_PX},
                                 {"-padx", 8},
                                 {"-pady", 2}});
  label.pack({{"-padx", 1}, {"-pady", 1}});
  // Kept on the screen: a card at the right edge gets its box to the left.
  int x = to_int(interp_.call({"winfo", "pointerx", widget_}).str()) + POINTER_OFFSET_X;
  int y = to_int(interp_.call({"winfo", "pointery", widget_}).str()) + POINTER_OFFSET_Y;
  const int width = to_int(label.winfo("reqwidth")) + 2;
  const int height = to_int(label.winfo("reqheight")) + 2;
  const int screen_width = to_int(interp_.call({"winfo", "screenwidth", widget_}).str());
  const int screen_height = to_int(interp_.call({"winfo", "screenheight", widget_}).str());
  x = std::max(0, std::min(x, screen_width - width));
  if (y + height > screen_height) y = std::max(0, y - height - 2 * POINTER_OFFSET_Y);
  interp_.call({"wm", "geometry", path, "+" + std::to_string(x) + "+" + std::to_string(y)});
  interp_.try_call({"raise", path});
}

void Tooltip::_hide() {
  timer_.cancel();
  if (window_.empty()) return;
  interp_.try_call({"destroy", window_});
  window_.clear();
}

}  // namespace deskmora::ui
