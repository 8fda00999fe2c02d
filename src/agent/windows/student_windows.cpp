#include "agent/windows/student_windows.h"

#include "console/platform/windows_headers.h"

#include <stdexcept>

#include "agent/open_panels.h"
#include "agent/windows/panel.h"
#include "agent/windows/thread_desktop.h"

namespace agent::windows {

namespace {

constexpr UINT RUN_TASKS = WM_APP + 1;
constexpr double KEEP_ON_TOP_SECONDS = 1.0;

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

// What the system (and a test looking for it) calls each kind's window.
const wchar_t* title_of(PanelKind kind) {
  switch (kind) {
    case PanelKind::message:
      return L"Deskmora message";
    case PanelKind::consent:
      return L"Deskmora consent";
    case PanelKind::mark:
      return L"Deskmora session";
    case PanelKind::power:
      break;
  }
  return L"Deskmora power";
}

}  // namespace

class StudentWindows::Surface final : public StudentSurface {
 public:
  explicit Surface(const std::function<std::vector<MonitorArea>()>& monitors) : monitors_(monitors) {}
  ~Surface() override { uncover(); }

  bool locked_and_hooked() const { return lock_ != nullptr && hook_ != nullptr; }

  void open_panel(PanelId id, PanelKind kind, const PanelPlace& place, const std::string& text,
                  std::vector<PanelButton> buttons) override {
    const MonitorArea m = monitors_().front();
    // A height of 0 puts the panel at the area's top.
    const int height = place.row == PanelPlace::Row::top          ? 0
                       : place.row == PanelPlace::Row::upper_half ? m.height / 2
                                                                  : m.height;
    panels_.open(id, kind,
                 std::make_unique<Panel>(look_, title_of(kind), text, std::move(buttons), place.width,
                                         MonitorArea{m.x, m.y + place.down, m.width, height, m.primary}));
  }
  void set_panel_text(PanelId id, const std::string& text) override { panels_.set_text(id, text); }
  void close_panel(PanelId id) override { panels_.close(id); }
  void cover(const std::string& text) override {
    lock_ = std::make_unique<LockCovers>(look_, monitors_(), text);
    if (hook_ == nullptr) hook_ = SetWindowsHookExW(WH_KEYBOARD_LL, swallow_keys, GetModuleHandleW(nullptr), 0);
    swallowing_keys = hook_ != nullptr;
  }
  void set_cover_text(const std::string& text) override { lock_->set_text(text); }
  void uncover() override {
    swallowing_keys = false;
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    lock_.reset();
  }
  // The lock's covers over the student's windows, every panel over the
  // covers (a consent question or a power warning must be seen even then).
  void keep_on_top() override {
    if (lock_) lock_->raise();
    for (PanelKind kind : {PanelKind::message, PanelKind::mark, PanelKind::power, PanelKind::consent}) {
      panels_.raise(kind);
    }
  }

 private:

  const std::function<std::vector<MonitorArea>()>& monitors_;
  Look look_;
  OpenPanels<Panel> panels_;
  std::unique_ptr<LockCovers> lock_;
  HHOOK hook_ = nullptr;
};

StudentWindows::StudentWindows(std::function<std::vector<MonitorArea>()> monitors,
                               std::function<void(PowerCommand)> carry_out, SteadyClock clock)
    : monitors_(std::move(monitors)),
      screen_(std::move(carry_out), std::move(clock), KEEP_ON_TOP_SECONDS, [this] { wake(); }) {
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
  screen_.stop();
  PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
  if (thread_.joinable()) thread_.join();
}

void StudentWindows::wake() { PostThreadMessageW(thread_id_, RUN_TASKS, 0, 0); }

void StudentWindows::run(std::promise<void>& started) {
  MSG msg;
  take_session_desktop();
  // A thread has a message queue once it has asked for a message.
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  thread_id_ = GetCurrentThreadId();
  try {
    surface_ = std::make_unique<Surface>(monitors_);
  } catch (...) {
    started.set_exception(std::current_exception());
    return;
  }
  started.set_value();
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);
  while (!screen_.stopping() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.hwnd == nullptr && (msg.message == RUN_TASKS || msg.message == WM_TIMER)) {
      screen_.run(*surface_);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  KillTimer(nullptr, timer);
  surface_.reset();
}

bool StudentWindows::locked_and_hooked() {
  return screen_.ask<bool>([this](StudentSurface&) { return surface_->locked_and_hooked(); });
}

}  // namespace agent::windows
