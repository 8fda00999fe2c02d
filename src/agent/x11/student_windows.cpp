#include "agent/x11/student_windows.h"

#include <poll.h>
#include <unistd.h>

#include <stdexcept>

#include "agent/open_panels.h"
#include "agent/x11/lock_screen.h"
#include "agent/x11/panel.h"

namespace agent::x11 {

namespace {

// Often enough that a window which took the top without a MapNotify (a
// raise) is not over the lock for long.
constexpr double KEEP_ON_TOP_SECONDS = 0.5;

}  // namespace

class StudentWindows::Surface final : public StudentSurface {
 public:
  Surface(Display* display, std::function<std::vector<Monitor>()> monitors)
      : display_(display), look_(display, DefaultScreen(display)), monitors_(std::move(monitors)) {}
  Display* display() const { return display_; }
  bool locked_and_grabbed() const { return lock_ != nullptr && lock_->grabbed(); }

  void open_panel(PanelId id, PanelKind kind, const PanelPlace& place, const std::string& text,
                  std::vector<PanelButton> buttons) override {
    const Monitor m = monitors_().front();
    const bool centred = place.row != PanelPlace::Row::top;
    const int height = place.row == PanelPlace::Row::upper_half ? m.height / 2 : m.height;
    panels_.open(id, kind,
                 std::make_unique<Panel>(look_, text, std::move(buttons), place.width, m.x, m.y + place.down, m.width,
                                         height, centred));
  }
  void set_panel_text(PanelId id, const std::string& text) override { panels_.set_text(id, text); }
  void close_panel(PanelId id) override { panels_.close(id); }
  void cover(const std::string& text) override { lock_ = std::make_unique<LockScreen>(look_, monitors_(), text); }
  void set_cover_text(const std::string& text) override { lock_->set_text(text); }
  void uncover() override { lock_.reset(); }

  // Bottom first: the message, the questions, the mark, the warning. The
  // lock goes over all but the warning, and what it covers stays where it
  // is (raising it would expose the lock's text to be drawn again).
  void keep_on_top() override {
    if (lock_) {
      lock_->keep_on_top();
    } else {
      for (PanelKind kind : {PanelKind::message, PanelKind::consent, PanelKind::mark}) panels_.raise(kind);
    }
    panels_.raise(PanelKind::power);
  }

  bool ours(Window w) const {
    return panels_.first_that([w](const Panel& p) { return p.window() == w; }) != nullptr;
  }
  // To the lock or the panel whose event it is.
  void dispatch(const XEvent& e) {
    if (lock_ && lock_->handle(e)) return;
    panels_.first_that([&e](Panel& p) { return p.handle(e); });
  }

 private:
  Display* display_;
  Look look_;
  std::function<std::vector<Monitor>()> monitors_;
  OpenPanels<Panel> panels_;
  std::unique_ptr<LockScreen> lock_;
};

StudentWindows::StudentWindows(const std::string& display_name, std::function<std::vector<Monitor>()> monitors,
                               std::function<void(PowerCommand)> carry_out, SteadyClock clock)
    : screen_(std::move(carry_out), std::move(clock), KEEP_ON_TOP_SECONDS, [this] { wake(); }) {
  Display* d = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (d == nullptr) throw std::runtime_error("XOpenDisplay " + display_name + " failed");
  surface_ = std::make_unique<Surface>(d, std::move(monitors));
  // A window that appears is seen at once, so ours go back over it.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  if (::pipe(wake_) != 0) {
    surface_.reset();
    XCloseDisplay(d);
    throw std::runtime_error("pipe failed");
  }
  thread_ = std::thread([this] { run(); });
}

StudentWindows::~StudentWindows() {
  screen_.stop();
  wake();
  thread_.join();
  Display* d = surface_->display();
  surface_.reset();
  XCloseDisplay(d);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void StudentWindows::wake() { [[maybe_unused]] ssize_t n = ::write(wake_[1], "x", 1); }

void StudentWindows::run() {
  Surface& s = *surface_;
  Display* d = s.display();
  while (!screen_.stopping()) {
    bool appeared = false;
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify && !s.ours(e.xmap.window)) appeared = true;
      s.dispatch(e);
    }
    screen_.run(s, appeared);
    XFlush(d);
    pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    ::poll(p, 2, 100);
    if (p[1].revents & POLLIN) {
      char buffer[64];
      [[maybe_unused]] ssize_t n = ::read(wake_[0], buffer, sizeof buffer);
    }
  }
}

bool StudentWindows::locked_and_grabbed() {
  return screen_.ask<bool>([this](StudentSurface&) { return surface_->locked_and_grabbed(); });
}

}  // namespace agent::x11
