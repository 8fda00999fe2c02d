/*
 * Plays the student's computer for the agent: its calls change or read state_, and capture turns
 * that state into a JPEG. Nothing here runs on a timer. Locks and power cycles are stored as
 * points on the steady clock, and settle applies those that have passed when it is called. Waiting
 * is done in pause, which gives up early when the simulator stops or the computer goes away.
 */
#include "tools/agent_sim/simulated_desktop.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "lan_protocol/clock.h"
#include "lan_protocol/text.h"
#include "lan_protocol/utf8.h"
#include "tools/agent_sim/load_agents.h"

namespace agent_sim {

using lan_protocol::Value;

namespace {

// Counted from message_at; capture leaves the banner out afterwards, though the message itself
// stays in the state.
constexpr double kBannerSeconds = 60;
// Counted in code points, not bytes, so text in any script keeps the same length.
constexpr std::size_t kTypedChars = 40;

// Null means either that the member is absent or that it is not a string. The result points at the
// object's own text and is not a copy.
const std::string* string_member(const lan_protocol::Object& o, std::string_view key) {
  const Value* v = o.find(key);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

}  // namespace

double steady_seconds() { return agent::steady_seconds(); }

// 47 and 360 have no common factor, so numbers less than 360 apart get different hues: 1 gives 47
// and 8 gives 16.
SimulatedDesktop::SimulatedDesktop(int number_, std::string computer_name, std::string address, int monitor_count,
                                   const SimOptions& options, const std::atomic<bool>& stopping, SimState initial)
    : number(number_),
      hue((number_ * 47) % 360),
      computer_name_(std::move(computer_name)),
      address_(std::move(address)),
      monitor_count_(monitor_count),
      options_(options),
      stopping_(stopping),
      state_(std::move(initial)) {}

// The caller must hold lock_, as present does. A time of 0 means that nothing is pending, so
// clearing the times makes each change happen once. on_restarted therefore runs under lock_ as
// well and must not call present, which would lock the same mutex again.
void SimulatedDesktop::settle(double now) {
  if (state_.power_up_at > 0 && now >= state_.power_up_at) {
    state_.power_down_at = state_.power_up_at = 0;
    state_.locked_until = 0;
    state_.lock_message.clear();
    state_.last_message.clear();
    state_.remote_active = false;
    state_.typed_text.clear();
    // The agent starts afresh too (this lock comes before the agent's).
    if (on_restarted) on_restarted();
  }
  if (state_.locked_until > 0 && now >= state_.locked_until) {
    state_.locked_until = 0;
    state_.lock_message.clear();
  }
}

// Settling first matters: once the computer is back up, power_down_at is 0 again and no longer
// counts as away. What remains is the span from power_down_at up to power_up_at, or an absence set
// by hand.
bool SimulatedDesktop::present() {
  std::lock_guard<std::mutex> hold(lock_);
  const double now = steady_seconds();
  settle(now);
  if (state_.manual_away) return false;
  return !(state_.power_down_at > 0 && now >= state_.power_down_at);
}

// Sleeps at most 50 ms at a time so that a stop or a power-off is noticed quickly. It does not
// report why it returned, so callers must check for themselves. present takes lock_, so this must
// not be called with it held.
void SimulatedDesktop::pause(double seconds) {
  const double until = steady_seconds() + seconds;
  while (!stopping_ && present()) {
    const double left = until - steady_seconds();
    if (left <= 0) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 0.05)));
  }
}

std::vector<std::string> SimulatedDesktop::capabilities() {
  return {"screen", "message", "lock", "power", "remote_assistance"};
}

// The state may still hold a name after logout, so the name is passed on only while someone is
// logged in.
agent::StudentSession SimulatedDesktop::session() {
  return with_state([](SimState& s) {
    return agent::StudentSession{s.logged_in, s.logged_in ? s.student_name : std::string()};
  });
}

// Copies what it needs inside with_state and draws afterwards from the copy, so the slow drawing
// and encoding stay out of that call.
std::string SimulatedDesktop::capture(int monitor, int width, int quality) {
  ScreenScene scene;
  const double now = steady_seconds();
  scene.number = number;
  scene.hue = hue;
  scene.computer_name = computer_name_;
  scene.address = address_;
  scene.monitor = monitor;
  scene.monitor_count = monitor_count_;
  scene.wall_time = lan_protocol::system_wall_seconds();
  scene.phase = now;
  with_state([&](SimState& s) {
    if (s.logged_in) scene.student_latin = s.student_latin.empty() ? s.student_name : s.student_latin;
    scene.locked = s.locked_until > 0;
    scene.lock_message = s.lock_message;
    // now was read before this call, so a message that arrived in between gives a negative age and
    // still counts as fresh.
    if (!s.last_message.empty() && now - s.message_at < kBannerSeconds) scene.banner = s.last_message;
    scene.remote_active = s.remote_active;
    scene.pointer_x = s.pointer_x;
    scene.pointer_y = s.pointer_y;
    scene.typed_text = s.typed_text;
  });
  auto draw = [&](const ScreenScene& shown) { return encode_jpeg(render_screen(shown, width), quality); };
  std::string jpeg = number <= options_.still_screens ? still_screen_.picture(scene, width, quality, draw) : draw(scene);
  // Padding comes after the still-screen lookup, so the kept bytes are the unpadded ones.
  if (options_.screen_bytes > 0) jpeg = padded_jpeg(std::move(jpeg), static_cast<std::size_t>(options_.screen_bytes));
  return jpeg;
}

void SimulatedDesktop::show_message(const std::string& text) {
  with_state([&](SimState& s) {
    s.last_message = text;
    s.message_at = steady_seconds();
  });
}

// A second lock replaces the first one's end and text; the durations do not add up.
void SimulatedDesktop::lock(const std::string& text, double duration_seconds) {
  with_state([&](SimState& s) {
    s.locked_until = steady_seconds() + duration_seconds;
    s.lock_message = text;
  });
}

void SimulatedDesktop::unlock() {
  with_state([](SimState& s) {
    s.locked_until = 0;
    s.lock_message.clear();
  });
}

// An answer set for this computer goes before the one from the options.
agent::ConsentAnswer SimulatedDesktop::ask_consent(const std::string&, double, const std::function<bool()>&) {
  // A simulated student answers as told and never sees the console give up:
  // a request held by wait:S waits its time out whatever the console does.
  const Consent consent = with_state([&](SimState& s) { return s.consent ? *s.consent : options_.consent; });
  switch (consent.mode) {
    case Consent::Mode::deny: return agent::ConsentAnswer::denied;
    case Consent::Mode::no_token: return agent::ConsentAnswer::closed;
    case Consent::Mode::wait:
      pause(consent.wait_seconds);
      // pause also returns early, and a computer that has stopped or gone away must not grant.
      if (stopping_ || !present()) return agent::ConsentAnswer::gone;
      return agent::ConsentAnswer::granted;
    case Consent::Mode::grant: break;
  }
  return agent::ConsentAnswer::granted;
}

void SimulatedDesktop::session_began(const std::string&, std::function<void()>) {
  with_state([](SimState& s) {
    s.remote_active = true;
    s.pointer_x = s.pointer_y = 0.5;
  });
}

void SimulatedDesktop::session_ended() {
  with_state([](SimState& s) { s.remote_active = false; });
}

// Expects an event that has already been checked: the members an action needs are used without
// testing whether they are there.
void SimulatedDesktop::inject(const agent::InputEvent& input) {
  const lan_protocol::Object& event = input.event;
  with_state([&](SimState& s) {
    const std::string& action = event.find("action")->as_string();
    if (action == "move") {
      // A whole number such as 1 arrives as an integer and 0.5 as a real, so both kinds are
      // converted.
      auto num = [](const Value* v) { return v->is_real() ? v->as_real() : v->as_integer().to_double(); };
      s.pointer_x = num(event.find("x"));
      s.pointer_y = num(event.find("y"));
    } else if (action == "text") {
      s.typed_text += event.find("text")->as_string();
      // Drops whole code points from the front, using decode just to find where the first one
      // ends, so the newest 40 remain.
      while (lan_protocol::code_point_count(s.typed_text) > kTypedChars) {
        std::size_t pos = 0;
        lan_protocol::utf8::decode(s.typed_text, pos);
        s.typed_text.erase(0, pos);
      }
    } else if (action == "key" && *string_member(event, "key") == "BackSpace" &&
               *string_member(event, "state") == "down" && !s.typed_text.empty()) {
      // UTF-8 characters vary in length, so the walk starts at the front and remembers where the
      // last one began. For "aé" pos goes 0, 1, 3 and last ends at 1, which leaves "a".
      std::size_t pos = 0, last = 0;
      while (pos < s.typed_text.size()) {
        last = pos;
        lan_protocol::utf8::decode(s.typed_text, pos);
      }
      s.typed_text.erase(last);
    }
  });
}

// Only books the two times; present and settle act on them later. With a delay of 15 and a restart
// time of 20, a command at second 100 leaves the computer present until 115 and away until 135. A
// newer command replaces both times.
void SimulatedDesktop::power(agent::PowerCommand command) {
  const bool restart = command == agent::PowerCommand::restart;
  const double away = restart ? options_.restart_seconds : options_.shutdown_seconds;
  with_state([&](SimState& s) {
    s.power_down_at = steady_seconds() + options_.power_delay;
    s.power_up_at = s.power_down_at + away;
  });
}

}  // namespace agent_sim
