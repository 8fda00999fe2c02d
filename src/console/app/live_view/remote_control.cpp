// Remote assistance in the live view: the control request and its answer,
// stopping, and the input handlers of the picture.
#include "console/app/live_view/live_view.h"

#include <exception>
#include "console/app/classroom/failure_words.h"
#include "console/app/context/activity_log_write.h"
#include <utility>

#include "console/app/live_view/remote_input.h"
#include "console/network/agent_client.h"
#include "console/ui/dialogs.h"
#include "console/version.h"
#include "lan_protocol/text.h"

namespace deskmora {

namespace {

// The reply's "session_token" as text; empty when it is false-like.
std::string session_token(const lan_protocol::Object& reply) {
  const lan_protocol::Value* token = reply.find("session_token");
  if (lan_protocol::is_false_like(token)) return {};
  return token->is_string() ? token->as_string() : display_text(*token);
}

}  // namespace

void LiveView::request_control() {
  if (closed_) return;
  if (!remote_token_.empty()) {
    remote_status_var.set(STATUS_ALREADY_CONTROLLING);
    _focus_picture();
    return;
  }
  if (pending_) {
    // One request per view: pressing again while the student decides gives
    // the request up, so a teacher who pressed twice never holds two.
    pending_->withdraw();
    _set_pending(nullptr);
    remote_status_var.set(STATUS_VIEW_ONLY);
    return;
  }
  if (!device_.supports("remote_assistance")) {
    ui::show_warning(window_, REMOTE_TITLE, REMOTE_UNSUPPORTED_TEXT);
    return;
  }
  auto handoff = std::make_shared<GrantHandoff>();
  std::function<void()> apply = lifeline_.guard([this, handoff] { _take_grant(handoff); });
  std::function<void()> log_late = shared_.lifeline.guard([&context = context_, device = device_] {
    const DeviceRecord devices[] = {device};
    write_activity_log(context, LogAction::remote_control, devices, "stopped", LATE_GRANT_DETAILS);
  });
  const bool submitted = shared_.control_requests.submit_shared(
      device_.key(), [device = device_, hash = context_.config.access_key_hash, handoff, apply, log_late,
                      &releases = shared_.releases, ui_thread = interp_.thread_id()] {
        if (!handoff->wanted()) {
          // Given up while it waited for a thread: the student is never
          // asked, and the window forgets it.
          if (handoff->deliver({false, {}})) ui::post_to_thread(ui_thread, apply);
          return;
        }
        RemotePermission permission;
        try {
          const lan_protocol::Object reply =
              request_remote_control(device, hash, std::string("Deskmora v") + APP_VERSION, CONTROL_REQUEST_SECONDS);
          permission = {true, session_token(reply)};
        } catch (const std::exception& error) {
          permission = {false, error.what()};
        } catch (...) {
          permission = {false, "เชื่อมต่อ " + device.computer_name + " ไม่สำเร็จ"};
        }
        const bool granted = permission.granted();
        const std::string token = permission.text;
        if (handoff->deliver(std::move(permission))) {
          ui::post_to_thread(ui_thread, apply);
          return;
        }
        // The window closed while the student decided: nobody will use this
        // session, so it ends at once.
        if (!granted) return;
        releases.release(device, hash, token, STOP_REQUEST_SECONDS);
        ui::post_to_thread(ui_thread, log_late);
      });
  if (!submitted) return;
  request_sent_ = context_.classroom.now();
  grants_.push_back(handoff);
  _set_pending(std::move(handoff));
  remote_status_var.set(STATUS_WAITING);
}

void LiveView::_set_pending(std::shared_ptr<GrantHandoff> handoff) {
  pending_ = std::move(handoff);
  _show_control_state();
}

void LiveView::_take_grant(const std::shared_ptr<GrantHandoff>& handoff) {
  std::erase(grants_, handoff);
  std::optional<RemotePermission> permission = handoff->take();
  if (!permission) return;
  if (handoff != pending_) {
    // The teacher gave this request up: a session granted all the same has
    // no holder.
    if (permission->granted()) _release_unused(permission->text, WITHDRAWN_GRANT_DETAILS, STOP_REQUEST_SECONDS);
    return;
  }
  _set_pending(nullptr);
  apply_remote_permission(*permission);
}

void LiveView::apply_remote_permission(const RemotePermission& permission) {
  if (closed_) {
    // Nothing is shown or held; a granted session is ended at once.
    if (permission.granted()) _release_unused(permission.text, LATE_GRANT_DETAILS, STOP_REQUEST_SECONDS);
    return;
  }
  if (!permission.granted()) {
    remote_status_var.set(STATUS_DENIED);
    _audit(LogAction::remote_request, "denied", permission.text);
    // The agent's own words, in Thai where they are a common failure, and
    // bounded as every box's line from outside is.
    ui::show_warning(window_, REMOTE_TITLE,
                     permission.text.empty()
                         ? std::string(REMOTE_NOT_ALLOWED_TEXT)
                         : ui::box_line(interp_, shown_failure_text("remote control request to " + device_.computer_name,
                                                                    permission.text)));
    return;
  }
  const std::string previous = std::exchange(remote_token_, permission.text);
  remote_status_var.set(STATUS_CONTROLLING);
  _show_control_state();
  _focus_picture();
  _audit(LogAction::remote_control, "approved", APPROVED_DETAILS);
  if (!previous.empty() && previous != remote_token_) {
    // A second grant replaced the first: that session has no holder now,
    // and the input still waiting was meant for it.
    if (lane_) lane_->drop_waiting();
    _release_unused(previous, REPLACED_DETAILS, STOP_REQUEST_SECONDS);
  }
}

void LiveView::stop_control() {
  const std::string token = std::exchange(remote_token_, {});
  remote_status_var.set(STATUS_VIEW_ONLY);
  _show_control_state();
  if (token.empty()) return;
  // The input still waiting belongs to the session that ends here; the stop
  // goes at once, never behind it (nor dropped with it when the view or the
  // console closes).
  if (lane_) lane_->drop_waiting();
  shared_.releases.release(device_, context_.config.access_key_hash, token, STOP_REQUEST_SECONDS);
  _audit(LogAction::remote_control, "stopped", STOPPED_DETAILS);
}

void LiveView::release_for_console_close(double timeout) {
  // Also for a view whose window went with its main window's before this
  // (it keeps its token): the session must not outlive the console.
  if (lane_) lane_->drop_waiting();
  const std::string token = std::exchange(remote_token_, {});
  remote_status_var.set(STATUS_VIEW_ONLY);
  if (!token.empty()) _release_unused(token, STOPPED_DETAILS, timeout);
  // A request still waiting for its student is cut with the control lane;
  // an answer that came but was not applied yet is ended here.
  for (const std::shared_ptr<GrantHandoff>& handoff : grants_) {
    if (std::optional<RemotePermission> answer = handoff->abandon(); answer && answer->granted()) {
      _release_unused(answer->text, LATE_GRANT_DETAILS, timeout);
    }
  }
  grants_.clear();
  pending_.reset();
}

void LiveView::_release_unused(const std::string& token, const char* details, double timeout) {
  shared_.releases.release(device_, context_.config.access_key_hash, token, timeout);
  _audit(LogAction::remote_control, "stopped", details);
}

// --- input

std::optional<NormalizedPoint> LiveView::normalized_pointer(int x, int y) const {
  return deskmora::normalized_pointer(display_box_, x, y);
}

void LiveView::send_input(lan_protocol::Object event, bool replaceable) {
  if (remote_token_.empty() || !lane_) return;
  lane_->post(
      [device = device_, hash = context_.config.access_key_hash, token = remote_token_, event = std::move(event),
       monitor = monitor_index()] {
        try {
          send_remote_event(device, hash, token, event, monitor);
        } catch (...) {
          // A failed event is lost; the next one may well arrive.
        }
      },
      replaceable);
}

ui::Flow LiveView::remote_motion(const ui::PointerEvent& event) {
  if (remote_token_.empty()) return ui::Flow::proceed;
  const double now = context_.classroom.now();
  if (now - last_motion_sent_ < MOTION_INTERVAL_SECONDS) return ui::Flow::proceed;
  const std::optional<NormalizedPoint> at = normalized_pointer(event.x, event.y);
  if (!at) return ui::Flow::proceed;
  last_motion_sent_ = now;
  send_input(move_event(*at), true);
  return ui::Flow::proceed;
}

ui::Flow LiveView::remote_mouse(const ui::PointerEvent& event, std::string_view button, std::string_view state) {
  if (remote_token_.empty()) return ui::Flow::stop;
  _focus_picture();
  // The pointer goes where the click is first; this move is neither thinned
  // nor counted for thinning.
  if (const std::optional<NormalizedPoint> at = normalized_pointer(event.x, event.y)) send_input(move_event(*at));
  send_input(mouse_event(button, state));
  return ui::Flow::stop;
}

ui::Flow LiveView::remote_wheel(const ui::WheelEvent& event) {
  if (!remote_token_.empty()) send_input(wheel_event(event.delta));
  // Never the main window's grid scrolling under the teacher's hand.
  return ui::Flow::stop;
}

ui::Flow LiveView::remote_key_down(const ui::KeyEvent& event, int keycode) {
  // A press that sends nothing has no release to send either.
  pressed_keys_.erase(keycode);
  if (event.keysym == "F11") return toggle_fullscreen();
  if (event.keysym == "Escape" && fullscreen_) return exit_fullscreen();
  // Looking on, the keys are the console's: Tab leaves the picture.
  if (remote_token_.empty()) return ui::Flow::proceed;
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
  if (input && !remote_token_.empty()) send_input(*input);
  return ui::Flow::stop;
}

}  // namespace deskmora
