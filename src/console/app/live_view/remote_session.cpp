#include "console/app/live_view/remote_session.h"

#include <exception>
#include <optional>
#include <utility>

#include "console/app/live_view/control_state.h"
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

RemoteSession::RemoteSession(DeviceRecord device, UiEventBus& events, LiveViewShared& shared,
                             std::function<std::string()> access_key_hash, Audit audit, Listener listener)
    : device_(std::move(device)),
      events_(events),
      shared_(shared),
      access_key_hash_(std::move(access_key_hash)),
      audit_(std::move(audit)),
      listener_(std::move(listener)) {}

RemoteSession::~RemoteSession() {
  for (const std::shared_ptr<GrantHandoff>& handoff : grants_) {
    if (std::optional<RemotePermission> answer = handoff->abandon(); answer && answer->granted()) {
      shared_.releases.release(device_, access_key_hash_(), answer->text, STOP_REQUEST_SECONDS);
    }
  }
}

RemoteSession::Request RemoteSession::request() {
  if (!token_.empty()) return Request::already_controlling;
  if (pending_) {
    // One request per view: pressing again while the student decides gives
    // the request up, so a teacher who pressed twice never holds two.
    pending_->withdraw();
    _set_pending(nullptr);
    return Request::withdrawn;
  }
  if (!device_.supports("remote_assistance")) return Request::unsupported;
  auto handoff = std::make_shared<GrantHandoff>();
  std::function<void()> take = lifeline_.guard([this, handoff] { _take(handoff); });
  std::function<void()> log_late =
      shared_.lifeline.guard([audit = audit_] { audit(LogAction::remote_control, "stopped", LATE_GRANT_DETAILS); });
  const bool submitted = shared_.control_requests.submit_shared(
      device_.key().text(), [&network = shared_.network, device = device_, hash = access_key_hash_(), handoff, take,
                      log_late, &releases = shared_.releases, &events = events_] {
        if (!handoff->wanted()) {
          // Given up while it waited for a thread: the student is never
          // asked, and the window forgets it.
          if (handoff->deliver({false, {}})) events.complete(take);
          return;
        }
        RemotePermission permission;
        try {
          const lan_protocol::Object reply = network.request_remote_control(
              device, hash, std::string("Deskmora v") + APP_VERSION, CONTROL_REQUEST_SECONDS);
          permission = {true, session_token(reply)};
        } catch (const std::exception& error) {
          permission = {false, error.what()};
        } catch (...) {
          permission = {false, "เชื่อมต่อ " + device.computer_name + " ไม่สำเร็จ"};
        }
        const bool granted = permission.granted();
        const std::string token = permission.text;
        if (handoff->deliver(std::move(permission))) {
          events.complete(take);
          return;
        }
        // The window closed while the student decided: nobody will use this
        // session, so it ends at once.
        if (!granted) return;
        releases.release(device, hash, token, STOP_REQUEST_SECONDS);
        events.complete(log_late);
      });
  if (!submitted) return Request::not_sent;
  grants_.push_back(handoff);
  _set_pending(std::move(handoff));
  return Request::sent;
}

void RemoteSession::_set_pending(std::shared_ptr<GrantHandoff> handoff) {
  pending_ = std::move(handoff);
  if (listener_.waiting_changed) listener_.waiting_changed();
}

void RemoteSession::_take(const std::shared_ptr<GrantHandoff>& handoff) {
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
  apply(*permission);
}

void RemoteSession::apply(const RemotePermission& permission) {
  if (closed_) {
    // Nothing is shown or held; a granted session is ended at once.
    if (permission.granted()) _release_unused(permission.text, LATE_GRANT_DETAILS, STOP_REQUEST_SECONDS);
    return;
  }
  if (!permission.granted()) {
    audit_(LogAction::remote_request, "denied", permission.text);
    if (listener_.denied) listener_.denied(permission);
    return;
  }
  const std::string previous = std::exchange(token_, permission.text);
  if (listener_.granted) listener_.granted();
  audit_(LogAction::remote_control, "approved", APPROVED_DETAILS);
  if (!previous.empty() && previous != token_) {
    // A second grant replaced the first: that session has no holder now,
    // and the input still waiting was meant for it.
    if (listener_.session_ended) listener_.session_ended();
    _release_unused(previous, REPLACED_DETAILS, STOP_REQUEST_SECONDS);
  }
}

bool RemoteSession::stop() {
  const std::string token = std::exchange(token_, {});
  if (token.empty()) return false;
  // The input still waiting belongs to the session that ends here; the stop
  // goes at once, never behind it (nor dropped with it when the view or the
  // console closes).
  if (listener_.session_ended) listener_.session_ended();
  shared_.releases.release(device_, access_key_hash_(), token, STOP_REQUEST_SECONDS);
  audit_(LogAction::remote_control, "stopped", STOPPED_DETAILS);
  return true;
}

void RemoteSession::close() {
  stop();
  closed_ = true;
  _abandon_all(LATE_GRANT_DETAILS, STOP_REQUEST_SECONDS);
}

void RemoteSession::release_for_console_close(double timeout) {
  // Also for a view whose window went with its main window's before this
  // (it keeps its token): the session must not outlive the console.
  if (listener_.session_ended) listener_.session_ended();
  const std::string token = std::exchange(token_, {});
  if (!token.empty()) _release_unused(token, STOPPED_DETAILS, timeout);
  // A request still waiting for its student is cut with the control lane;
  // an answer that came but was not applied yet is ended here.
  _abandon_all(LATE_GRANT_DETAILS, timeout);
}

void RemoteSession::_abandon_all(const char* details, double timeout) {
  for (const std::shared_ptr<GrantHandoff>& handoff : grants_) {
    if (std::optional<RemotePermission> answer = handoff->abandon(); answer && answer->granted()) {
      _release_unused(answer->text, details, timeout);
    }
  }
  grants_.clear();
  pending_.reset();
}

void RemoteSession::_release_unused(const std::string& token, const char* details, double timeout) {
  shared_.releases.release(device_, access_key_hash_(), token, timeout);
  audit_(LogAction::remote_control, "stopped", details);
}

}  // namespace deskmora
