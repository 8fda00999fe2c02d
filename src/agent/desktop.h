// The one seam between the agent's core and the computer it runs on: pictures
// of the monitors, the windows the student sees, input and power. The core
// knows nothing of X11 or Windows; each desktop (simulated, X11, Windows)
// implements this. Members are called from the HTTP workers, several at once,
// so every implementation is thread-safe.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lan_protocol/json_value.h"
#include "lan_protocol/power_command.h"

namespace agent {

// A desktop that cannot do what was asked (no X display, a Wayland session,
// a failed capture): the status and the "message" the console shows.
class DesktopRefusal : public std::runtime_error {
 public:
  DesktopRefusal(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Who is at the computer, as the device description reports it.
struct StudentSession {
  bool logged_in = false;
  std::string student_name;  // the user's full name, Thai or Latin
};

// How the student answered a control request.
enum class ConsentAnswer {
  granted,
  denied,     // "ไม่อนุญาต"
  closed,     // the prompt went without an answer (timed out or closed)
  withdrawn,  // the console gave up the request (its connection closed)
  gone,       // the computer is going away (shutting down)
};

// One input event of a remote-control session, already checked: `event` has
// an "action" of move, mouse, wheel, text or key with that action's members.
struct InputEvent {
  int monitor = 0;  // 0 .. monitor_count() - 1
  lan_protocol::Object event;
};

// The console's two power commands, as the wire names them.
using PowerCommand = lan_protocol::PowerCommand;

// The warning a student gets before a restart or shutdown is carried out.
inline constexpr double POWER_WARNING_SECONDS = 15;

class Desktop {
 public:
  virtual ~Desktop() = default;

  // At least 1. Monitor 0 is the primary one.
  virtual int monitor_count() = 0;
  // What this desktop can do, as announced in "capabilities" (the console
  // asks for control only when "remote_assistance" is among them).
  virtual std::vector<std::string> capabilities() = 0;
  virtual StudentSession session() = 0;

  // A JPEG of `monitor` scaled to `width` pixels wide at `quality` (1..100).
  // When nothing changed since the last capture with the same three, the same
  // bytes again. Throws DesktopRefusal.
  virtual std::string capture(int monitor, int width, int quality) = 0;

  // The teacher's message in a window above everything, until the student
  // closes it.
  virtual void show_message(const std::string& text) = 0;
  // Covers every monitor with `text` and takes the keyboard and pointer;
  // lifts by itself after `duration_seconds` or on unlock().
  virtual void lock(const std::string& text, double duration_seconds) = 0;
  virtual void unlock() = 0;

  // Asks the student whether `teacher_label` may take control; blocks until
  // an answer, until the steady clock reaches `deadline` (then closed), or
  // until `withdrawn()` is true (then withdrawn, the prompt taken away).
  virtual ConsentAnswer ask_consent(const std::string& teacher_label, double deadline,
                                    const std::function<bool()>& withdrawn) = 0;
  // A session runs: the student sees that `teacher_label` is in control and
  // can end it; `student_ends` is then called (from any thread).
  virtual void session_began(const std::string& teacher_label, std::function<void()> student_ends) = 0;
  // The session is over, however it ended: the mark goes, and every key and
  // button the teacher still holds down is released.
  virtual void session_ended() = 0;
  virtual void inject(const InputEvent& event) = 0;

  // Warns the student for POWER_WARNING_SECONDS, then carries the command out.
  virtual void power(PowerCommand command) = 0;
};

}  // namespace agent
