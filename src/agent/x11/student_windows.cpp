#include "agent/x11/student_windows.h"

#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <future>
#include <optional>
#include <stdexcept>

#include "agent/x11/lock_screen.h"
#include "agent/x11/panel.h"

namespace agent::x11 {

namespace {

constexpr int MESSAGE_WIDTH = 640;
constexpr int DIALOG_WIDTH = 560;
constexpr int MARK_WIDTH = 520;
constexpr double KEEP_ON_TOP_SECONDS = 0.5;

std::string power_text(PowerCommand command, int seconds) {
  return (command == PowerCommand::restart ? "เครื่องจะรีสตาร์ตใน " : "เครื่องจะปิดใน ") + std::to_string(seconds) +
         " วินาที\nโปรดบันทึกงานของคุณ";
}

}  // namespace

struct StudentWindows::Windows {
  Display* display = nullptr;
  std::unique_ptr<Look> look;
  std::unique_ptr<Panel> message;
  std::unique_ptr<LockScreen> lock;
  double lock_until = 0;
  std::map<int, std::unique_ptr<Panel>> consents;
  int next_consent = 0;
  std::unique_ptr<Panel> mark;
  std::unique_ptr<Panel> power;
  PowerCommand power_command = PowerCommand::restart;
  double power_at = 0;
  double last_raise = 0;

  // Every window in the order they are stacked, bottom first; the lock
  // goes over all but the power warning, and what it covers stays where it
  // is (raising it would expose the lock's text to be drawn again).
  void keep_on_top() {
    if (lock) {
      lock->keep_on_top();
    } else {
      if (message) message->raise();
      for (auto& [id, panel] : consents) panel->raise();
      if (mark) mark->raise();
    }
    if (power) power->raise();
  }
  bool ours(Window w) const {
    if (message && message->window() == w) return true;
    if (mark && mark->window() == w) return true;
    if (power && power->window() == w) return true;
    for (const auto& [id, panel] : consents)
      if (panel->window() == w) return true;
    return false;
  }
  void dispatch(const XEvent& e) {
    if (lock && lock->handle(e)) return;
    if (message && message->handle(e)) return;
    if (mark && mark->handle(e)) return;
    if (power && power->handle(e)) return;
    for (auto& [id, panel] : consents)
      if (panel->handle(e)) return;
  }
};

StudentWindows::StudentWindows(const std::string& display_name, std::function<std::vector<Monitor>()> monitors,
                               std::function<void(PowerCommand)> carry_out, SteadyClock clock)
    : monitors_(std::move(monitors)), carry_out_(std::move(carry_out)), clock_(std::move(clock)),
      windows_(std::make_unique<Windows>()) {
  Display* d = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (d == nullptr) throw std::runtime_error("XOpenDisplay " + display_name + " failed");
  windows_->display = d;
  windows_->look = std::make_unique<Look>(d, DefaultScreen(d));
  // A window that appears is seen at once, so ours go back over it.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  if (::pipe(wake_) != 0) {
    XCloseDisplay(d);
    throw std::runtime_error("pipe failed");
  }
  thread_ = std::thread([this] { run(); });
}

StudentWindows::~StudentWindows() {
  stopping_ = true;
  [[maybe_unused]] ssize_t n = ::write(wake_[1], "x", 1);
  thread_.join();
  Windows& w = *windows_;
  w.message.reset();
  w.lock.reset();
  w.consents.clear();
  w.mark.reset();
  w.power.reset();
  w.look.reset();
  XCloseDisplay(w.display);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void StudentWindows::post(std::function<void(Windows&)> task) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    tasks_.push_back(std::move(task));
  }
  [[maybe_unused]] ssize_t n = ::write(wake_[1], "x", 1);
}

template <typename T>
T StudentWindows::ask(std::function<T(Windows&)> question) {
  auto answer = std::make_shared<std::promise<T>>();
  std::future<T> result = answer->get_future();
  post([answer, question](Windows& w) { answer->set_value(question(w)); });
  return result.get();
}

void StudentWindows::run() {
  Windows& w = *windows_;
  Display* d = w.display;
  while (!stopping_) {
    std::deque<std::function<void(Windows&)>> tasks;
    {
      std::lock_guard<std::mutex> hold(lock_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task(w);
    bool appeared = false;
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify && !w.ours(e.xmap.window)) appeared = true;
      w.dispatch(e);
    }
    const double now = clock_();
    if (w.lock && now >= w.lock_until) w.lock.reset();
    if (w.power) {
      const int left = static_cast<int>(std::ceil(w.power_at - now));
      if (left <= 0) {
        w.power.reset();
        const PowerCommand command = w.power_command;
        if (carry_out_) carry_out_(command);
      } else {
        w.power->set_text(power_text(w.power_command, left));
      }
    }
    if (appeared || now - w.last_raise >= KEEP_ON_TOP_SECONDS) {
      w.keep_on_top();
      w.last_raise = now;
    }
    XFlush(d);
    pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    ::poll(p, 2, 100);
    if (p[1].revents & POLLIN) {
      char buffer[64];
      [[maybe_unused]] ssize_t n = ::read(wake_[0], buffer, sizeof buffer);
    }
  }
}

void StudentWindows::show_message(const std::string& text) {
  const std::vector<Monitor> monitors = monitors_();
  post([text, monitors](Windows& w) {
    if (w.message) {
      w.message->set_text(text);
      return;
    }
    const Monitor& m = monitors.front();
    // The close button's panel goes on the next round, not inside its own
    // event handler.
    StudentWindows::Windows* windows = &w;
    w.message = std::make_unique<Panel>(
        *w.look, text,
        std::vector<Panel::Button>{{"ปิด", [windows] { windows->message.reset(); }}},
        // In the upper half, clear of a consent question in the middle.
        MESSAGE_WIDTH, m.x, m.y, m.width, m.height / 2, true);
  });
}

void StudentWindows::lock(const std::string& text, double duration_seconds) {
  const std::vector<Monitor> monitors = monitors_();
  const double until = clock_() + duration_seconds;
  post([text, monitors, until](Windows& w) {
    w.lock_until = until;
    if (w.lock) {
      w.lock->set_text(text);
    } else {
      w.lock = std::make_unique<LockScreen>(*w.look, monitors, text);
    }
    w.keep_on_top();
  });
}

void StudentWindows::unlock() {
  post([](Windows& w) { w.lock.reset(); });
}

ConsentAnswer StudentWindows::ask_consent(const std::string& teacher_label, double deadline,
                                          const std::function<bool()>& withdrawn) {
  struct Answer {
    std::mutex lock;
    std::condition_variable given;
    std::optional<ConsentAnswer> answer;
    int id = -1;
  };
  auto answer = std::make_shared<Answer>();
  auto give = [answer](ConsentAnswer a) {
    std::lock_guard<std::mutex> hold(answer->lock);
    if (!answer->answer) answer->answer = a;
    answer->given.notify_all();
  };
  const std::vector<Monitor> monitors = monitors_();
  const std::string text = teacher_label + " ขอควบคุมเมาส์และคีย์บอร์ดของเครื่องนี้\nอนุญาตหรือไม่?";
  post([answer, give, monitors, text](Windows& w) {
    const int id = w.next_consent++;
    answer->id = id;
    const Monitor& m = monitors.front();
    w.consents[id] = std::make_unique<Panel>(
        *w.look, text,
        std::vector<Panel::Button>{{"อนุญาต", [give] { give(ConsentAnswer::granted); }},
                                   {"ไม่อนุญาต", [give] { give(ConsentAnswer::denied); }}},
        DIALOG_WIDTH, m.x, m.y + 40 * (id % 5), m.width, m.height, true);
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
      answer->given.wait_for(hold, std::chrono::milliseconds(100));
    }
    result = *answer->answer;
  }
  post([answer](Windows& w) { w.consents.erase(answer->id); });
  return result;
}

void StudentWindows::show_session_mark(const std::string& teacher_label, std::function<void()> student_ends) {
  const std::vector<Monitor> monitors = monitors_();
  post([teacher_label, student_ends, monitors](Windows& w) {
    const Monitor& m = monitors.front();
    w.mark = std::make_unique<Panel>(*w.look, "ครูกำลังควบคุมเครื่องนี้ (" + teacher_label + ")",
                                     std::vector<Panel::Button>{{"หยุดการควบคุม", student_ends}}, MARK_WIDTH, m.x,
                                     m.y, m.width, m.height, false);
  });
}

void StudentWindows::hide_session_mark() {
  post([](Windows& w) { w.mark.reset(); });
}

void StudentWindows::warn_power(PowerCommand command) {
  const std::vector<Monitor> monitors = monitors_();
  const double at = clock_() + POWER_WARNING_SECONDS;
  post([command, monitors, at](Windows& w) {
    const Monitor& m = monitors.front();
    w.power_command = command;
    w.power_at = at;
    const std::string text = power_text(command, static_cast<int>(POWER_WARNING_SECONDS));
    if (w.power) {
      w.power->set_text(text);
    } else {
      w.power = std::make_unique<Panel>(*w.look, text, std::vector<Panel::Button>{}, DIALOG_WIDTH, m.x, m.y, m.width,
                                        m.height, true);
    }
  });
}

bool StudentWindows::locked_and_grabbed() {
  return ask<bool>([](Windows& w) { return w.lock != nullptr && w.lock->grabbed(); });
}

int StudentWindows::panels_shown() {
  return ask<int>([](Windows& w) {
    return static_cast<int>(w.consents.size()) + (w.message ? 1 : 0) + (w.mark ? 1 : 0) + (w.power ? 1 : 0);
  });
}

}  // namespace agent::x11
