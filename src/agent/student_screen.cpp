#include "agent/student_screen.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace agent {

namespace {

constexpr int MESSAGE_WIDTH = 640;
constexpr int DIALOG_WIDTH = 560;
constexpr int MARK_WIDTH = 520;
// Questions asked together stand a little apart, so each can be seen and
// answered; after five they start over at the top.
constexpr int CONSENT_STEP = 40;
constexpr int CONSENT_STEPS = 5;
// How often a waiting question looks at the clock and whether the console
// gave it up (neither tells when it changes).
constexpr auto CONSENT_POLL = std::chrono::milliseconds(100);

std::string power_text(PowerCommand command, int seconds) {
  return (command == PowerCommand::restart ? "เครื่องจะรีสตาร์ตใน " : "เครื่องจะปิดใน ") + std::to_string(seconds) +
         " วินาที\nโปรดบันทึกงานของคุณ";
}

}  // namespace

StudentScreen::StudentScreen(std::function<void(PowerCommand)> carry_out, SteadyClock clock,
                             double keep_on_top_seconds, std::function<void()> wake)
    : carry_out_(std::move(carry_out)),
      clock_(std::move(clock)),
      keep_on_top_seconds_(keep_on_top_seconds),
      tasks_(std::move(wake)) {}

PanelId StudentScreen::open(StudentSurface& surface, PanelKind kind, const PanelPlace& place,
                            const std::string& text, std::vector<PanelButton> buttons) {
  const PanelId id = next_panel_++;
  surface.open_panel(id, kind, place, text, std::move(buttons));
  return id;
}

void StudentScreen::close(StudentSurface& surface, std::optional<PanelId>& panel) {
  if (!panel) return;
  surface.close_panel(*panel);
  panel.reset();
}

void StudentScreen::show_message(const std::string& text) {
  tasks_.post([this, text](StudentSurface& s) {
    if (message_) {
      s.set_panel_text(*message_, text);
      return;
    }
    // The close button's panel goes on the next round, not inside its own
    // event handler.
    std::vector<PanelButton> buttons{{"ปิด", [this] { tasks_.post([this](StudentSurface& t) { close(t, message_); }); }}};
    // In the upper half, clear of a consent question in the middle.
    message_ = open(s, PanelKind::message, {MESSAGE_WIDTH, PanelPlace::Row::upper_half, 0}, text, std::move(buttons));
  });
}

void StudentScreen::lock(const std::string& text, double duration_seconds) {
  const double until = clock_() + duration_seconds;
  tasks_.post([this, text, until](StudentSurface& s) {
    if (lock_until_) {
      s.set_cover_text(text);
    } else {
      s.cover(text);
    }
    lock_until_ = until;
    s.keep_on_top();
  });
}

void StudentScreen::unlock() {
  tasks_.post([this](StudentSurface& s) {
    if (!lock_until_) return;
    lock_until_.reset();
    s.uncover();
  });
}

ConsentAnswer StudentScreen::ask_consent(const std::string& teacher_label, double deadline,
                                         const std::function<bool()>& withdrawn) {
  // Shared with the buttons, which may be pressed after the question was
  // given up.
  struct Answer {
    std::mutex lock;
    std::condition_variable given;
    std::optional<ConsentAnswer> answer;
    std::optional<PanelId> panel;  // the windows' thread's
  };
  auto answer = std::make_shared<Answer>();
  auto give = [answer](ConsentAnswer a) {
    std::lock_guard<std::mutex> hold(answer->lock);
    if (!answer->answer) answer->answer = a;
    answer->given.notify_all();
  };
  const std::string text = teacher_label + " ขอควบคุมเมาส์และคีย์บอร์ดของเครื่องนี้\nอนุญาตหรือไม่?";
  tasks_.post([this, answer, give, text](StudentSurface& s) {
    const int down = CONSENT_STEP * (consents_asked_++ % CONSENT_STEPS);
    answer->panel = open(s, PanelKind::consent, {DIALOG_WIDTH, PanelPlace::Row::middle, down}, text,
                         {{"อนุญาต", [give] { give(ConsentAnswer::granted); }},
                          {"ไม่อนุญาต", [give] { give(ConsentAnswer::denied); }}});
    consents_.insert(*answer->panel);
  });
  ConsentAnswer result = ConsentAnswer::closed;
  {
    std::unique_lock<std::mutex> hold(answer->lock);
    while (!answer->answer) {
      if (stopping_) {
        answer->answer = ConsentAnswer::gone;
        break;
      }
      if (clock_() >= deadline) {
        answer->answer = ConsentAnswer::closed;
        break;
      }
      hold.unlock();
      const bool gave_up = withdrawn();
      hold.lock();
      if (gave_up && !answer->answer) {
        answer->answer = ConsentAnswer::withdrawn;
        break;
      }
      answer->given.wait_for(hold, CONSENT_POLL);
    }
    result = *answer->answer;
  }
  tasks_.post([this, answer](StudentSurface& s) {
    if (answer->panel) consents_.erase(*answer->panel);
    close(s, answer->panel);
  });
  return result;
}

void StudentScreen::show_session_mark(const std::string& teacher_label, std::function<void()> student_ends) {
  tasks_.post([this, teacher_label, student_ends](StudentSurface& s) {
    close(s, mark_);
    // At the top, out of the student's way.
    mark_ = open(s, PanelKind::mark, {MARK_WIDTH, PanelPlace::Row::top, 0},
                 "ครูกำลังควบคุมเครื่องนี้ (" + teacher_label + ")", {{"หยุดการควบคุม", student_ends}});
  });
}

void StudentScreen::hide_session_mark() {
  tasks_.post([this](StudentSurface& s) { close(s, mark_); });
}

void StudentScreen::warn_power(PowerCommand command) {
  const double at = clock_() + POWER_WARNING_SECONDS;
  tasks_.post([this, command, at](StudentSurface& s) {
    const int seconds = static_cast<int>(POWER_WARNING_SECONDS);
    const std::string text = power_text(command, seconds);
    if (countdown_) {
      s.set_panel_text(countdown_->panel, text);
      countdown_->command = command;
      countdown_->at = at;
      countdown_->seconds_shown = seconds;
    } else {
      countdown_ = Countdown{open(s, PanelKind::power, {DIALOG_WIDTH, PanelPlace::Row::middle, 0}, text, {}),
                             command, at, seconds};
    }
  });
}

void StudentScreen::stop() { stopping_ = true; }

void StudentScreen::run(StudentSurface& surface, bool something_appeared) {
  tasks_.run_pending(surface);
  tick(surface, something_appeared);
}

void StudentScreen::tick(StudentSurface& surface, bool something_appeared) {
  const double now = clock_();
  if (lock_until_ && now >= *lock_until_) {
    lock_until_.reset();
    surface.uncover();
  }
  if (countdown_) {
    const int left = static_cast<int>(std::ceil(countdown_->at - now));
    if (left <= 0) {
      const PowerCommand command = countdown_->command;
      surface.close_panel(countdown_->panel);
      countdown_.reset();
      if (carry_out_) carry_out_(command);
    } else if (left != countdown_->seconds_shown) {
      countdown_->seconds_shown = left;
      surface.set_panel_text(countdown_->panel, power_text(countdown_->command, left));
    }
  }
  if (something_appeared || now - last_raise_ >= keep_on_top_seconds_) {
    surface.keep_on_top();
    last_raise_ = now;
  }
}

int StudentScreen::panels_shown() {
  return ask<int>([this](StudentSurface&) {
    return static_cast<int>(consents_.size()) + (message_ ? 1 : 0) + (mark_ ? 1 : 0) + (countdown_ ? 1 : 0);
  });
}

}  // namespace agent
