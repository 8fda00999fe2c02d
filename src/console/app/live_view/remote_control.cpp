// Remote assistance in the live view: the request button, what the window
// shows of the session (RemoteSession keeps its rules), and the input
// handlers of the picture.
#include "console/app/live_view/live_view.h"

#include <utility>

#include "console/app/classroom/failure_words.h"
#include "console/app/context/activity_log_write.h"
#include "console/app/live_view/remote_input.h"
#include "console/ui/dialogs.h"

namespace deskmora {

RemoteSession::Listener LiveView::_session_listener() {
  RemoteSession::Listener listener;
  listener.waiting_changed = [this] { _show_control_state(); };
  listener.denied = [this](const RemotePermission& permission) {
    remote_status_var.set(STATUS_DENIED);
    // The agent's own words, in Thai where they are a common failure, and
    // bounded as every box's line from outside is.
    ui::show_warning(window_, REMOTE_TITLE,
                     permission.text.empty()
                         ? std::string(REMOTE_NOT_ALLOWED_TEXT)
                         : ui::box_line(interp_, shown_failure_text("remote control request to " + device_.computer_name,
                                                                    permission.text)));
  };
  listener.granted = [this] {
    remote_status_var.set(STATUS_CONTROLLING);
    _show_control_state();
    _focus_picture();
  };
  listener.session_ended = [this] {
    if (lane_) lane_->drop_waiting();
  };
  return listener;
}

RemoteSession::Audit LiveView::_session_audit() {
  // The teacher's action stands; only its line in the log may be missing.
  return [&context = context_, device = device_](LogAction action, std::string_view result,
                                                 std::string_view details) {
    const DeviceRecord devices[] = {device};
    write_activity_log(context, action, devices, result, details);
  };
}

void LiveView::request_control() {
  if (closed_) return;
  request_sent_ = context_.classroom.now();
  switch (remote_.request()) {
    case RemoteSession::Request::already_controlling:
      remote_status_var.set(STATUS_ALREADY_CONTROLLING);
      _focus_picture();
      return;
    case RemoteSession::Request::withdrawn:
      remote_status_var.set(STATUS_VIEW_ONLY);
      return;
    case RemoteSession::Request::unsupported:
      ui::show_warning(window_, REMOTE_TITLE, REMOTE_UNSUPPORTED_TEXT);
      return;
    case RemoteSession::Request::sent:
      remote_status_var.set(STATUS_WAITING);
      return;
    case RemoteSession::Request::not_sent:
      return;
  }
}

void LiveView::apply_remote_permission(const RemotePermission& permission) { remote_.apply(permission); }

void LiveView::stop_control() {
  remote_.stop();
  remote_status_var.set(STATUS_VIEW_ONLY);
  _show_control_state();
}

void LiveView::release_for_console_close(double timeout) {
  remote_.release_for_console_close(timeout);
  remote_status_var.set(STATUS_VIEW_ONLY);
}

// --- input

std::optional<NormalizedPoint> LiveView::normalized_pointer(int x, int y) const {
  return deskmora::normalized_pointer(display_box_, x, y);
}

void LiveView::send_input(lan_protocol::Object event, bool replaceable) {
  if (!remote_.controlling() || !lane_) return;
  lane_->post(
      [&network = context_.network, device = device_, hash = context_.config().access_key_hash,
       token = remote_.token(), event = std::move(event), monitor = monitor_index()] {
        try {
          network.send_remote_event(device, hash, token, event, monitor);
        } catch (...) {
          // A failed event is lost; the next one may well arrive.
        }
      },
      replaceable);
}

ui::Flow LiveView::remote_motion(const ui::PointerEvent& event) {
  if (!remote_.controlling()) return ui::Flow::proceed;
  const double now = context_.classroom.now();
  if (now - last_motion_sent_ < MOTION_INTERVAL_SECONDS) return ui::Flow::proceed;
  const std::optional<NormalizedPoint> at = normalized_pointer(event.x, event.y);
  if (!at) return ui::Flow::proceed;
  last_motion_sent_ = now;
  send_input(move_event(*at), true);
  return ui::Flow::proceed;
}

ui::Flow LiveView::remote_mouse(const ui::PointerEvent& event, std::string_view button, std::string_view state) {
  if (!remote_.controlling()) return ui::Flow::stop;
  _focus_picture();
  // The pointer goes where the click is first; this move is neither thinned
  // nor counted for thinning.
  if (const std::optional<NormalizedPoint> at = normalized_pointer(event.x, event.y)) send_input(move_event(*at));
  send_input(mouse_event(button, state));
  return ui::Flow::stop;
}

ui::Flow LiveView::remote_wheel(const ui::WheelEvent& event) {
  if (remote_.controlling()) send_input(wheel_event(event.delta));
  // Never the main window's grid scrolling under the teacher's hand.
  return ui::Flow::stop;
}

ui::Flow LiveView::remote_key_down(const ui::KeyEvent& event, int keycode) {
  // A press that sends nothing has no release to send either.
  pressed_keys_.erase(keycode);
  if (event.keysym == "F11") return toggle_fullscreen();
  if (event.keysym == "Escape" && fullscreen_) return exit_fullscreen();
  // Looking on, the keys are the console's: Tab leaves the picture.
  if (!remote_.controlling()) return ui::Flow::proceed;
  lan_protocol::Object input = key_press_input(event);
  pressed_keys_.insert_or_assign(keycode, input);
  send_input(std::move(input));
  return ui::Flow::stop;
}

ui::Flow LiveView::remote_key_up(const ui::KeyEvent&, int keycode) {
  const auto pressed = pressed_keys_.find(keycode);
  if (pressed == pressed_keys_.end()) return ui::Flow::stop;
  const std::optional<lan_protocol::Object> input = key_release_input(pressed->second);
  pressed_keys_.erase(pressed);
  if (input && remote_.controlling()) send_input(*input);
  return ui::Flow::stop;
}

}  // namespace deskmora
