// How the live view shows remote control: the request button's state, and
// while controlling a bar over the picture ("กำลังควบคุม {computer}" with
// "หยุดควบคุม") and a frame of the bar's colour round it, in full screen too.
#include "console/app/live_view/control_state.h"
#include "console/app/live_view/live_view.h"
#include "console/ui/theme.h"

namespace deskmora {

namespace {

constexpr int COUNTDOWN_MS = 1000;
constexpr int EXIT_BUTTON_MARGIN = 18;
constexpr const char* STOP_RED = "#7f1d1d";

}  // namespace

ControlState LiveView::control_state() const {
  if (remote_.controlling()) return ControlState::controlling;
  if (remote_.waiting()) return ControlState::waiting;
  return ControlState::idle;
}

void LiveView::_build_control_bar() {
  control_bar_ = ui::Widget::create("frame", window_, "controlbar", {{"-bg", CONTROL_BAR}, {"-padx", 16}, {"-pady", 6}});
  ui::Widget::create("label", control_bar_, "text",
                     {{"-text", ui::from_utf8(controlling_text(device_.computer_name))},
                      {"-bg", CONTROL_BAR},
                      {"-fg", TEXT},
                      {"-font", ui::font(FONT_THAI, 18, true)}})
      .pack({{"-side", "left"}});
  control_stop_button_ = _button(control_bar_, "stop", "หยุดควบคุม", [this] { stop_control(); },
                                 {STOP_RED, TEXT, 15, 14, 3});
  control_stop_button_.pack({{"-side", "left"}, {"-padx", ui::pad(16, 0)}});
  // Unplaced until control is granted.
}

void LiveView::_show_control_state() {
  if (closed_) return;
  const ControlState state = control_state();
  try {
    const RequestButtonLook look =
        request_button_look(state, seconds_left(request_sent_, context_.classroom.now()));
    request_button_.configure({{"-text", ui::from_utf8(look.text)},
                               {"-bg", look.background},
                               {"-activebackground", look.background}});
    const bool controlling = state == ControlState::controlling;
    const bool shown = control_bar_.winfo("manager") == "pack";
    if (controlling && !shown) {
      interp_.call({"pack", control_bar_.path(), "-side", "top", "-fill", "x", "-before", image_label_.path()});
    } else if (!controlling && shown) {
      interp_.call({"pack", "forget", control_bar_.path()});
    }
    // The margin round the picture takes the bar's colour: the frame.
    window_.configure({{"-bg", controlling ? CONTROL_BAR : BG}});
    if (fullscreen_) _place_exit_button();
  } catch (const ui::TclError&) {
    // The window is going with its main window's.
    return;
  }
  if (state == ControlState::waiting) {
    if (!countdown_timer_.pending()) countdown_timer_.start(COUNTDOWN_MS, [this] { _show_control_state(); });
  } else {
    countdown_timer_.cancel();
  }
}

void LiveView::_place_exit_button() {
  int top = EXIT_BUTTON_MARGIN;
  if (control_bar_.winfo("manager") == "pack") top += std::stoi(control_bar_.winfo("reqheight"));
  interp_.try_call({"place", fullscreen_exit_button_.path(), "-relx", 1.0, "-x", -EXIT_BUTTON_MARGIN, "-y", top,
                    "-anchor", "ne"});
  interp_.try_call({"raise", fullscreen_exit_button_.path(), image_label_.path()});
}

}  // namespace deskmora
