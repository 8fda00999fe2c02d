// A Desktop that records what the agent's core asks of it and answers
// consent as the test says, for tests of the core without a display.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "agent/desktop.h"

namespace agent::testing {

class FakeDesktop final : public Desktop {
 public:
  // Every call in order, as "name(arguments)".
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }

  int monitors = 2;
  StudentSession student{true, "ด.ญ. สุดารัตน์ แก้วมณี"};
  ConsentAnswer consent = ConsentAnswer::granted;
  // Run inside ask_consent before it answers (the test may call withdrawn()).
  std::function<ConsentAnswer(const std::function<bool()>&)> consent_with;
  std::function<void()> student_ends;  // the end button of the running session
  std::string jpeg = "\xff\xd8jpeg\xff\xd9";

  int monitor_count() override { return monitors; }
  std::vector<std::string> capabilities() override { return {"screen", "message", "lock", "power", "remote_assistance"}; }
  StudentSession session() override { return student; }
  std::string capture(int monitor, int width, int quality) override {
    record("capture(" + std::to_string(monitor) + "," + std::to_string(width) + "," + std::to_string(quality) + ")");
    return jpeg;
  }
  void show_message(const std::string& text) override { record("show_message(" + text + ")"); }
  void lock(const std::string& text, double seconds) override {
    record("lock(" + text + "," + std::to_string(static_cast<int>(seconds)) + ")");
  }
  void unlock() override { record("unlock()"); }
  ConsentAnswer ask_consent(const std::string& label, double, const std::function<bool()>& withdrawn) override {
    record("ask_consent(" + label + ")");
    return consent_with ? consent_with(withdrawn) : consent;
  }
  void session_began(const std::string& label, std::function<void()> ends) override {
    record("session_began(" + label + ")");
    student_ends = std::move(ends);
  }
  void session_ended() override { record("session_ended()"); }
  void inject(const InputEvent& event) override {
    record("inject(" + std::to_string(event.monitor) + "," + event.event.find("action")->as_string() + ")");
  }
  void power(PowerCommand command) override {
    record(command == PowerCommand::restart ? "power(restart)" : "power(shutdown)");
  }

 private:
  void record(std::string call) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(std::move(call));
  }
  std::mutex lock_;
  std::vector<std::string> calls_;
};

}  // namespace agent::testing
