// A small box with a text of its own beside a widget, shown while the pointer
// rests on the widget: the whole text of a label that had to be cut to fit.
#pragma once

#include <string>

#include "console/ui/events.h"
#include "console/ui/interp.h"
#include "console/ui/timer.h"

namespace deskmora::ui {

class Tooltip {
 public:
  // Hover delay before the box shows.
  static constexpr int DELAY_MS = 500;

  // For the widget at `widget_path`, which must exist; binds its <Enter>,
  // <Leave> and <ButtonPress>. No text yet, so nothing shows.
  Tooltip(Interp& interp, std::string widget_path, TimerScheduler& timers = tcl_timers());
  // Takes the box and the bindings away.
  ~Tooltip();
  Tooltip(const Tooltip&) = delete;
  Tooltip& operator=(const Tooltip&) = delete;

  // The text to show on hover; an empty one shows nothing and takes a box
  // that is showing away. A box showing takes the new text at once.
  void set_text(const std::string& utf8);
  const std::string& text() const { return text_; }
  // The box's toplevel path while it shows, else "".
  const std::string& window() const { return window_; }

 private:
  void _show();
  void _hide();

  Interp& interp_;
  std::string widget_;
  std::string text_;
  std::string window_;
  Timer timer_;
  Binding enter_;
  Binding leave_;
  Binding press_;
};

}  // namespace deskmora::ui
