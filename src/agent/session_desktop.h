// The Desktop of the agent's system service: every call goes over the
// channel to the session helper in the student's session, whose user (as
// the system names the channel's peer, never from what the helper says) is
// the student. With no helper connected the computer still answers: a "no
// session" picture for screens, no student, and a clear refusal for what
// needs a desktop.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/desktop.h"
#include "agent/session_link.h"

namespace agent {

// What the console reads when nobody is logged in.
inline constexpr const char* NO_SESSION_MESSAGE = "ไม่มีนักเรียนเข้าสู่ระบบที่เครื่องนี้";

class SessionDesktop : public Desktop {
 public:
  // The JPEG shown for every screen while no helper is connected.
  using Picture = std::function<std::string(int width, int quality)>;
  // Carries a power command out once its warning has run; called at once.
  using CarryOut = std::function<void(PowerCommand)>;

  SessionDesktop(Picture no_session_picture, CarryOut carry_out);
  ~SessionDesktop() override;
  SessionDesktop(const SessionDesktop&) = delete;
  SessionDesktop& operator=(const SessionDesktop&) = delete;

  // Takes the channel of a helper whose user the console shows as
  // `student_name`; false, with the channel dropped, while another helper is
  // connected (the one at the seat came first and keeps it until it goes).
  bool attach(std::unique_ptr<SessionChannel> channel, std::string student_name);
  // Ends the current helper's link (the helper sees its channel end), as
  // when the student's session is no longer the one served.
  void detach();
  bool connected();

  int monitor_count() override;
  std::vector<std::string> capabilities() override;
  StudentSession session() override;
  std::string capture(int monitor, int width, int quality) override;
  void show_message(const std::string& text) override;
  void lock(const std::string& text, double duration_seconds) override;
  void unlock() override;
  ConsentAnswer ask_consent(const std::string& teacher_label, double deadline,
                            const std::function<bool()>& withdrawn) override;
  void session_began(const std::string& teacher_label, std::function<void()> student_ends) override;
  void session_ended() override;
  void inject(const InputEvent& event) override;
  void power(PowerCommand command) override;

 private:
  struct Link;
  std::shared_ptr<Link> current();
  // The helper's answer to `request`: its header, or nothing when no helper
  // is connected. Throws DesktopRefusal for the helper's refusal, a link
  // lost on the way, or no answer within `seconds`.
  std::optional<SessionMessage> call(lan_protocol::Object request, double seconds,
                                     const std::function<bool()>& withdrawn = {});
  // Like call(), but no helper is a refusal.
  SessionMessage call_session(lan_protocol::Object request, double seconds);

  const Picture no_session_picture_;
  const CarryOut carry_out_;
  std::mutex lock_;
  std::shared_ptr<Link> link_;
  std::vector<std::thread> readers_;
};

}  // namespace agent
