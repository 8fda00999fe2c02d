// What a benchmark of the windows alone puts in place of time and the
// network: timers that never come due (the benchmark calls the refresh
// itself) and a network that answers nothing and sends nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/app/classroom/classroom_network.h"
#include "console/app/classroom/live_view_opener.h"
#include "console/ui/timer.h"

namespace bench {

class IdleTimers final : public deskmora::ui::TimerScheduler {
 public:
  Token schedule(int, Callback, void*) override { return reinterpret_cast<Token>(++next_); }
  void cancel(Token) override {}

 private:
  std::uintptr_t next_ = 0;
};

// No live view opens.
class NoLiveViews final : public deskmora::LiveViewOpener {
 public:
  void open(const deskmora::DeviceRecord&) override {}
};

class NoNetwork final : public deskmora::ClassroomNetwork {
 public:
  std::vector<deskmora::DeviceRecord> discover(const deskmora::TeacherConfig&,
                                               const deskmora::MonotonicClock&) override {
    return {};
  }
  std::string fetch_screen(const deskmora::DeviceRecord&, const std::string&, int, int) override { return {}; }
  lan_protocol::Object send_message(const deskmora::DeviceRecord&, const std::string&, const std::string&) override {
    return {};
  }
  lan_protocol::Object send_screen_lock(const deskmora::DeviceRecord&, const std::string&, bool, const std::string&,
                                        double) override {
    return {};
  }
  lan_protocol::Object send_command(const deskmora::DeviceRecord&, const std::string&,
                                    lan_protocol::PowerCommand) override {
    return {};
  }
  lan_protocol::Object send_action(const deskmora::DeviceRecord&, const std::string&, const std::string&,
                                   const lan_protocol::Object&) override {
    return {};
  }
  std::string fetch_live_frame(const deskmora::DeviceRecord&, const std::string&, int, int, int) override { return {}; }
  lan_protocol::Object request_remote_control(const deskmora::DeviceRecord&, const std::string&, const std::string&,
                                              double) override {
    return {};
  }
  lan_protocol::Object send_remote_event(const deskmora::DeviceRecord&, const std::string&, const std::string&,
                                         const lan_protocol::Object&, int) override {
    return {};
  }
  lan_protocol::Object stop_remote_control(const deskmora::DeviceRecord&, const std::string&, const std::string&,
                                           double) override {
    return {};
  }
};

}  // namespace bench
