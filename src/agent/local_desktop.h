// The Desktop of the session this process runs in (X11, Windows): pictures
// from the system's Capture, input from its Input and the student's windows
// from its Windows, whose StudentScreen keeps the rules. What the console is
// told when a picture or an input fails is worded here once; a system adds
// its capabilities and its user.
//
// Capture:  std::vector<M> monitors() (the primary first);
//           std::string capture(int monitor, int width, int quality), which
//           throws std::out_of_range for a monitor that isn't there and
//           another std::exception when the capture fails.
// Input:    void inject(const M& monitor, const lan_protocol::Object& event),
//           which throws std::runtime_error when the system refused it;
//           void release_all().
// Windows:  StudentScreen& screen().
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "agent/desktop.h"
#include "agent/student_screen.h"

namespace agent {

template <typename Capture, typename Input, typename Windows>
class LocalDesktop : public Desktop {
 public:
  int monitor_count() override { return static_cast<int>(capture_->monitors().size()); }

  std::string capture(int monitor, int width, int quality) override {
    try {
      return capture_->capture(monitor, width, quality);
    } catch (const std::out_of_range&) {
      throw DesktopRefusal(404, "ไม่มีจอภาพหมายเลข " + std::to_string(monitor));
    } catch (const std::exception& e) {
      throw DesktopRefusal(503, std::string("จับภาพหน้าจอไม่สำเร็จ: ") + e.what());
    }
  }

  void show_message(const std::string& text) override { screen().show_message(text); }
  void lock(const std::string& text, double duration_seconds) override { screen().lock(text, duration_seconds); }
  void unlock() override { screen().unlock(); }
  ConsentAnswer ask_consent(const std::string& teacher_label, double deadline,
                            const std::function<bool()>& withdrawn) override {
    return screen().ask_consent(teacher_label, deadline, withdrawn);
  }
  void session_began(const std::string& teacher_label, std::function<void()> student_ends) override {
    screen().show_session_mark(teacher_label, std::move(student_ends));
  }
  void session_ended() override {
    screen().hide_session_mark();
    try {
      input_->release_all();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "deskmora-agent: releasing the teacher's keys: %s\n", e.what());
    }
  }

  void inject(const InputEvent& event) override {
    const auto monitors = capture_->monitors();
    if (event.monitor < 0 || static_cast<std::size_t>(event.monitor) >= monitors.size()) {
      throw DesktopRefusal(400, "ไม่มีจอภาพนี้");
    }
    try {
      input_->inject(monitors[static_cast<std::size_t>(event.monitor)], event.event);
    } catch (const std::runtime_error& e) {
      throw DesktopRefusal(503, std::string("ส่งการควบคุมไม่สำเร็จ: ") + e.what());
    }
  }

  // Warns the student; the Windows' `carry_out` does the rest.
  void power(PowerCommand command) override { screen().warn_power(command); }

  Windows& windows() { return *windows_; }

 protected:
  // `windows` makes the student's windows over the capture's monitors.
  LocalDesktop(std::unique_ptr<Capture> capture, std::unique_ptr<Input> input,
               const std::function<std::unique_ptr<Windows>(Capture&)>& windows)
      : capture_(std::move(capture)), input_(std::move(input)), windows_(windows(*capture_)) {}

  StudentScreen& screen() { return windows_->screen(); }

 private:
  std::unique_ptr<Capture> capture_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Windows> windows_;
};

}  // namespace agent
