// One live view's remote assistance without its window: the control request
// and the student's answer, the session token held, and every stop request
// of a token nobody will use, each with its line in the activity log. The
// window shows what this tells it and sends the input; nothing here touches
// a widget, so these rules are tested without a display.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/app/classroom/classroom_network.h"
#include "console/app/classroom/ui_event_bus.h"
#include "console/app/live_view/grant_handoff.h"
#include "console/app/live_view/token_releases.h"
#include "console/concurrency/thread_pool.h"
#include "console/model/device_record.h"
#include "console/storage/log_action.h"
#include "console/ui/timer.h"

namespace deskmora {

inline constexpr const char* APPROVED_DETAILS = "เริ่มควบคุมไม่เกิน 15 นาที";
inline constexpr const char* STOPPED_DETAILS = "ครูหยุดการควบคุม";
// The "stopped" entries of sessions the console released by itself.
inline constexpr const char* LATE_GRANT_DETAILS = "นักเรียนอนุญาตหลังปิดหน้าต่างดูสดแล้ว จึงยกเลิกสิทธิ์ทันที";
inline constexpr const char* REPLACED_DETAILS = "ยกเลิกสิทธิ์เดิม เพราะนักเรียนอนุญาตคำขอใหม่";
inline constexpr const char* WITHDRAWN_GRANT_DETAILS = "นักเรียนอนุญาตหลังครูยกเลิกคำขอแล้ว จึงยกเลิกสิทธิ์ทันที";
// Seconds a stop request waits for the agent outside the console's closing.
inline constexpr double STOP_REQUEST_SECONDS = 3.0;
// Control requests waiting for their students at once, all views together;
// more wait their turn.
inline constexpr std::size_t CONTROL_REQUEST_THREADS = 10;

// What the open live views share, kept by LiveViews.
struct LiveViewShared {
  explicit LiveViewShared(ClassroomNetwork& agents) : network(agents), releases(agents) {}

  ClassroomNetwork& network;
  TokenReleases releases;
  // Told (on the UI thread) when a view has closed; the view is destroyed
  // later, never inside its own handler.
  std::function<void()> view_closed;
  // Alive while LiveViews is: entries about late grants that workers hand
  // to the UI thread are dropped once it has gone.
  ui::Lifeline lifeline;
  // Control requests wait up to 50 s for their students, here and never on
  // the console's workers, which discovery, commands and the pictures need
  // at their pace. The lane's threads are shared out by computer (the
  // shared lane, keyed by the computer's key), so requests given up and
  // asked again for one computer leave the others theirs. Closing the
  // console shuts it down, which cuts the requests still waiting.
  // Last, so it goes first: its tasks send late grants' stops through
  // `releases`.
  ThreadPool control_requests{0, "Control", CONTROL_REQUEST_THREADS};
};

class RemoteSession {
 public:
  // Writes one line of the activity log for the session's computer. It is
  // also called after the session has gone (a late grant's stop), so it
  // must not refer to the window.
  using Audit = std::function<void(LogAction action, std::string_view result, std::string_view details)>;
  // What the window is told, on the UI thread.
  struct Listener {
    // The request went out, was given up or was answered.
    std::function<void()> waiting_changed;
    // The student (or the agent) said no; the token held, if any, stays.
    std::function<void(const RemotePermission& permission)> denied;
    // Control begins with token().
    std::function<void()> granted;
    // A token ends: the input still waiting was meant for it.
    std::function<void()> session_ended;
  };

  // `access_key_hash` is read at each request, as the teacher may change it.
  RemoteSession(DeviceRecord device, UiEventBus& events, LiveViewShared& shared,
                std::function<std::string()> access_key_hash, Audit audit, Listener listener);
  // Answers still to come are released by the workers waiting for them; one
  // that came but was never taken is released here (without a log line).
  ~RemoteSession();
  RemoteSession(const RemoteSession&) = delete;
  RemoteSession& operator=(const RemoteSession&) = delete;

  enum class Request {
    sent,                 // the student is asked
    withdrawn,            // a waiting request was given up (its grant is ended when it comes)
    already_controlling,  // nothing sent
    unsupported,          // the agent has no remote assistance
    not_sent,             // the lane takes no more work (the console closing)
  };
  // One request per window: asking while one waits gives it up.
  Request request();
  // The student's answer to the waiting request, as the worker hands it over.
  void apply(const RemotePermission& permission);
  // The teacher stops: the token's stop request and "stopped" entry. False
  // when no token was held.
  bool stop();
  // The window closes: stop(), then every answer still to come or not yet
  // taken is ended when granted.
  void close();
  // The window went without close() (with the main window's): the token is
  // kept for the console's closing to release.
  void window_gone() { closed_ = true; }
  // The console closes: the held token and every grant not yet taken get
  // their stop request with `timeout` and their entry; requests still
  // waiting are cut with the control lane.
  void release_for_console_close(double timeout);

  const std::string& token() const { return token_; }
  bool controlling() const { return !token_.empty(); }
  bool waiting() const { return pending_ != nullptr; }

 private:
  void _take(const std::shared_ptr<GrantHandoff>& handoff);
  // A token nobody will use: stop request and its "stopped" entry.
  void _release_unused(const std::string& token, const char* details, double timeout);
  void _abandon_all(const char* details, double timeout);
  void _set_pending(std::shared_ptr<GrantHandoff> handoff);

  const DeviceRecord device_;
  UiEventBus& events_;
  LiveViewShared& shared_;
  std::function<std::string()> access_key_hash_;
  Audit audit_;
  Listener listener_;
  bool closed_ = false;
  std::string token_;
  // Every request whose answer is still to be taken, given up ones too.
  std::vector<std::shared_ptr<GrantHandoff>> grants_;
  std::shared_ptr<GrantHandoff> pending_;
  // Last: answers handed to the UI thread check it before they touch this.
  ui::Lifeline lifeline_;
};

}  // namespace deskmora
