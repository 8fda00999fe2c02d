#include "agent/windows/student_windows.h"

#include "console/platform/windows_headers.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <optional>
#include <stdexcept>

#include "agent/wide_text.h"
#include "agent/windows/panel.h"
#include "agent/windows/thread_desktop.h"

namespace agent::windows {

namespace {

constexpr UINT RUN_TASKS = WM_APP + 1;
constexpr double KEEP_ON_TOP_SECONDS = 1.0;
constexpr int MESSAGE_WIDTH = 640;
constexpr int DIALOG_WIDTH = 560;
constexpr int MARK_WIDTH = 520;

std::string power_text(PowerCommand command, int seconds) {
  return (command == PowerCommand::restart ? "เครื่องจะรีสตาร์ตใน " : "เครื่องจะปิดใน ") + std::to_string(seconds) +
         " วินาที\nโปรดบันทึกงานของคุณ";
}

// The low-level keyboard hook of the lock. It sees every key Windows lets an
// application take, injected ones included, and swallows them while the
// lock is up. It never sees Ctrl+Alt+Del (the secure attention sequence goes
// to Winlogon first) or Win+L, and no hook sees keys meant for a window of a
// higher integrity level than this process (UIPI): those stay the
// student's, which is what Windows means them to be.
std::atomic<bool> swallowing_keys{false};

LRESULT CALLBACK swallow_keys(int code, WPARAM w, LPARAM l) {
  if (code == HC_ACTION && swallowing_keys.load()) return 1;
  return CallNextHookEx(nullptr, code, w, l);
}

}  // namespace

struct StudentWindows::Windows {
  Look look;
  std::unique_ptr<Panel> message, mark, power;
  std::map<int, std::unique_ptr<Panel>> consents;
  int next_consent = 0;
  std::unique_ptr<LockCovers> lock;
  double lock_until = 0;
  PowerCommand power_command = PowerCommand::restart;
  double power_at = 0;
  double last_raise = 0;
  HHOOK hook = nullptr;

  void unhook() {
    swallowing_keys = false;
    if (hook != nullptr) UnhookWindowsHookEx(hook);
    hook = nullptr;
  }
  void lift_lock() {
    unhook();
    lock.reset();
  }
  // The lock's covers over the student's windows, the panels over the
  // covers (a consent question or a power warning must be seen even then).
  void keep_on_top() {
    if (lock) lock->raise();
    for (Panel* p : {message.get(), mark.get(), power.get()}) {
      if (p != nullptr) p->raise();
    }
    for (auto& [id, p] : consents) p->raise();
  }
};

StudentWindows::StudentWindows(std::function<std::vector<MonitorArea>()> monitors,
                               std::function<void(PowerCommand)> carry_out, SteadyClock clock)
    : monitors_(std::move(monitors)), carry_out_(std::move(carry_out)), clock_(std::move(clock)) {
  std::promise<void> started;
  std::future<void> ready = started.get_future();
  thread_ = std::thread([this, &started] { run(started); });
  try {
    ready.get();
  } catch (...) {
    thread_.join();
    throw;
  }
}

StudentWindows::~StudentWindows() {
  stopping_ = true;
  PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
  if (thread_.joinable()) thread_.join();
}

void StudentWindows::post(std::function<void(Windows&)> task) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    tasks_.push_back(std::move(task));
  }
  PostThreadMessageW(thread_id_, RUN_TASKS, 0, 0);
}

template <typename T>
T StudentWindows::ask(std::function<T(Windows&)> question) {
  auto answer = std::make_shared<std::promise<T>>();
  std::future<T> result = answer->get_future();
  post([answer, question](Windows& w) { answer->set_value(question(w)); });
  return result.get();
}

void StudentWindows::run(std::promise<void>& started) {
  MSG msg;
  take_session_desktop();
  // A thread has a message queue once it has asked for a message.
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  thread_id_ = GetCurrentThreadId();
  try {
    windows_ = std::make_unique<Windows>();
  } catch (...) {
    started.set_exception(std::current_exception());
    return;
  }
  started.set_value();
  Windows& w = *windows_;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);
  auto tick = [&] {
    const double now = clock_();
    if (w.lock && now >= w.lock_until) w.lift_lock();
    if (w.power) {
      const int left = static_cast<int>(std::ceil(w.power_at - now));
      if (left <= 0) {
        w.power.reset();
        if (carry_out_) carry_out_(w.power_command);
      } else {
        w.power->set_text(power_text(w.power_command, left));
      }
    }
    if (now - w.last_raise >= KEEP_ON_TOP_SECONDS) {
      w.keep_on_top();
      w.last_raise = now;
    }
  };
  while (!stopping_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == nullptr && msg.message == RUN_TASKS) {
      std::deque<std::function<void(Windows&)>> tasks;
      {
        std::lock_guard<std::mutex> hold(lock_);
        tasks.swap(tasks_);
      }
      for (auto& task : tasks) task(w);
      tick();
      continue;
    }
    if (msg.hwnd == nullptr && msg.message == WM_TIMER) {
      tick();
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
  w.unhook();
  windows_.reset();
}

void StudentWindows::show_message(const std::string& text) {
  const std::vector<MonitorArea> monitors = monitors_();
  post([this, text, monitors](Windows& w) {
    if (w.message) {
      w.message->set_text(text);
      return;
    }
    const MonitorArea& m = monitors.front();
    // The close button's panel goes on the next round, not inside its own
    // window procedure.
    w.message = std::make_unique<Panel>(
        w.look, L"Deskmora message", text,
        std::vector<Panel::Button>{{"ปิด", [this] { post([](Windows& ws) { ws.message.reset(); }); }}},
        // In the upper half, clear of a consent question in the middle.
        MESSAGE_WIDTH, MonitorArea{m.x, m.y, m.width, m.height / 2, m.primary});
  });
}

void StudentWindows::lock(const std::string& text, double duration_seconds) {
  const std::vector<MonitorArea> monitors = monitors_();
  const double until = clock_() + duration_seconds;
  post([text, monitors, until](Windows& w) {
    w.lock_until = until;
    if (w.lock) {
      w.lock->set_text(text);
    } else {
      w.lock = std::make_unique<LockCovers>(w.look, monitors, text);
    }
    if (w.hook == nullptr) {
      w.hook = SetWindowsHookExW(WH_KEYBOARD_LL, swallow_keys, GetModuleHandleW(nullptr), 0);
    }
    swallowing_keys = w.hook != nullptr;
    w.keep_on_top();
  });
}

void StudentWindows::unlock() {
  post([](Windows& w) { w.lift_lock(); });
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
  const std::vector<MonitorArea> monitors = monitors_();
  const std::string text = teacher_label + " ขอควบคุมเมาส์และคีย์บอร์ดของเครื่องนี้\nอนุญาตหรือไม่?";
  post([answer, give, monitors, text](Windows& w) {
    const int id = w.next_consent++;
    answer->id = id;
    const MonitorArea& m = monitors.front();
    w.consents[id] = std::make_unique<Panel>(
        w.look, L"Deskmora consent", text,
        std::vector<Panel::Button>{{"อนุญาต", [give] { give(ConsentAnswer::granted); }},
                                   {"ไม่อนุญาต", [give] { give(ConsentAnswer::denied); }}},
        DIALOG_WIDTH, MonitorArea{m.x, m.y + 40 * (id % 5), m.width, m.height, m.primary});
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
  const std::vector<MonitorArea> monitors = monitors_();
  post([teacher_label, student_ends, monitors](Windows& w) {
    const MonitorArea& m = monitors.front();
    // At the top, out of the student's way and never taking the keyboard
    // from the window the teacher types into.
    w.mark = std::make_unique<Panel>(w.look, L"Deskmora session", "ครูกำลังควบคุมเครื่องนี้ (" + teacher_label + ")",
                                     std::vector<Panel::Button>{{"หยุดการควบคุม", student_ends}}, MARK_WIDTH,
                                     MonitorArea{m.x, m.y, m.width, 0, m.primary});
  });
}

void StudentWindows::hide_session_mark() {
  post([](Windows& w) { w.mark.reset(); });
}

void StudentWindows::warn_power(PowerCommand command) {
  const std::vector<MonitorArea> monitors = monitors_();
  const double at = clock_() + POWER_WARNING_SECONDS;
  post([command, monitors, at](Windows& w) {
    const MonitorArea& m = monitors.front();
    w.power_command = command;
    w.power_at = at;
    const std::string text = power_text(command, static_cast<int>(POWER_WARNING_SECONDS));
    if (w.power) {
      w.power->set_text(text);
    } else {
      w.power = std::make_unique<Panel>(w.look, L"Deskmora power", text, std::vector<Panel::Button>{}, DIALOG_WIDTH, m);
    }
  });
}

bool StudentWindows::locked_and_hooked() {
  return ask<bool>([](Windows& w) { return w.lock != nullptr && w.hook != nullptr; });
}

int StudentWindows::panels_shown() {
  return ask<int>([](Windows& w) {
    return static_cast<int>(w.consents.size()) + (w.message ? 1 : 0) + (w.mark ? 1 : 0) + (w.power ? 1 : 0);
  });
}

}  // namespace agent::windows
