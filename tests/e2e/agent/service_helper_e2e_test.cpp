// The agent as it runs on a lab computer: the system service and, in the
// student's X session (the test's Xvfb), the session helper as a second
// process. The console's network module talks to the service; the student
// is the helper's user, the screen the helper's desktop; with no helper, or
// one of a uid the service refuses, nobody is logged in.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <thread>

#include "agent/peer_user.h"
#include "agent/x11/x11_test_desktop.h"
#include "agent_process.h"
#include "console/network/agent_client.h"
#include "console/network/discovery.h"
#include "console/network/network_error.h"
#include "support/test_ports.h"

namespace {

using agent_e2e::AgentMode;
using agent_e2e::AgentProcess;

const std::string HASH = agent_e2e::key_hash("service e2e key");
constexpr unsigned long RED = 0xd02020, BLUE = 0x2040d0;
const char* NO_SESSION = "ไม่มีนักเรียนเข้าสู่ระบบที่เครื่องนี้";

bool eventually(const std::function<bool()>& condition, double seconds = 10) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < give_up) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

std::string error_text(const std::function<void()>& call) {
  try {
    call();
  } catch (const deskmora::TeacherNetworkError& e) {
    return e.what();
  }
  return "(no error)";
}

// The colour at (x, y) in 0..1 of a JPEG.
unsigned long colour_at(const std::string& jpeg, double x, double y) {
  tjhandle h = tjInitDecompress();
  int width = 0, height = 0, sub = 0, space = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  if (tjDecompressHeader3(h, bytes, static_cast<unsigned long>(jpeg.size()), &width, &height, &sub, &space) != 0) {
    tjDestroy(h);
    return 0xffffffff;
  }
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  tjDecompress2(h, bytes, static_cast<unsigned long>(jpeg.size()), rgb.data(), width, 0, height, TJPF_RGB, 0);
  tjDestroy(h);
  const std::size_t i =
      (static_cast<std::size_t>(y * height) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x * width)) * 3;
  return (static_cast<unsigned long>(rgb[i]) << 16) | (static_cast<unsigned long>(rgb[i + 1]) << 8) | rgb[i + 2];
}

bool near(unsigned long a, unsigned long b) {
  int sum = 0;
  for (int shift : {16, 8, 0}) {
    sum += std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255));
  }
  return sum <= 30;
}

int slot_of_current_test() {
  static const char* tests[] = {"WithNobodyLoggedInItAnswersWithTheNoSessionPicture",
                                "TheHelpersUserIsTheStudentAndItsDesktopTheScreen",
                                "AHelperOfARefusedUidLeavesNobodyLoggedIn"};
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (int i = 0; i < static_cast<int>(std::size(tests)); ++i) {
    if (name == tests[i]) return i;
  }
  throw std::runtime_error("a new test needs its place in the list");
}

class AgentService : public ::testing::Test {
 protected:
  void SetUp() override {
    const int w = desktop_.width(), h = desktop_.height();
    desktop_.fill(0, 0, w, h / 2, RED);
    desktop_.fill(0, h / 2, w, h - h / 2, BLUE);
    discovery_port_ = deskmora::testing::test_port(1201) + 2 * slot_of_current_test();
  }
  void start(long least_session_uid) {
    agent_ = std::make_unique<AgentProcess>(HASH, discovery_port_ + 1, discovery_port_,
                                            AgentMode{true, least_session_uid});
  }
  deskmora::DeviceRecord found() {
    std::vector<deskmora::DeviceRecord> devices =
        deskmora::discover_devices(HASH, discovery_port_, 0.9, "127.255.255.255");
    if (devices.size() != 1) throw std::runtime_error("the service was not found");
    return devices[0];
  }
  bool logged_in() {
    const lan_protocol::Object status = deskmora::fetch_status(agent_->record(), HASH);
    return status.find("device")->as_object().find("logged_in")->as_boolean();
  }

  agent::x11::testing::TestDesktop desktop_;
  int discovery_port_ = 0;
  std::unique_ptr<AgentProcess> agent_;
};

TEST_F(AgentService, WithNobodyLoggedInItAnswersWithTheNoSessionPicture) {
  start(static_cast<long>(::getuid()));
  const deskmora::DeviceRecord record = found();
  EXPECT_FALSE(record.logged_in);
  EXPECT_EQ(record.student_name, "");
  const std::string jpeg = deskmora::fetch_screen(record, HASH, 640, 50, 0);
  // Not the desktop: the dark "no session" picture.
  EXPECT_TRUE(near(colour_at(jpeg, 0.05, 0.05), 0x262b33)) << std::hex << colour_at(jpeg, 0.05, 0.05);
  EXPECT_EQ(error_text([&] { deskmora::send_message(record, HASH, "สวัสดี"); }), NO_SESSION);
}

TEST_F(AgentService, TheHelpersUserIsTheStudentAndItsDesktopTheScreen) {
  start(static_cast<long>(::getuid()));
  agent_->start_helper();
  ASSERT_TRUE(eventually([&] { return logged_in(); })) << agent_->log();
  const deskmora::DeviceRecord record = found();
  EXPECT_TRUE(record.logged_in);
  EXPECT_EQ(record.student_name, agent::user_full_name(::getuid()).value());
  EXPECT_TRUE(record.supports("remote_assistance"));
  const std::string jpeg = deskmora::fetch_screen(record, HASH, 640, 50, 0);
  EXPECT_TRUE(near(colour_at(jpeg, 0.5, 0.25), RED)) << std::hex << colour_at(jpeg, 0.5, 0.25);
  EXPECT_TRUE(near(colour_at(jpeg, 0.5, 0.75), BLUE)) << std::hex << colour_at(jpeg, 0.5, 0.75);
  EXPECT_EQ(deskmora::send_message(record, HASH, "ส่งงานด้วย").find("ok")->as_boolean(), true);
  // The student logs out: the computer answers as before anyone came.
  agent_->stop_helper();
  EXPECT_TRUE(eventually([&] { return !logged_in(); }));
  EXPECT_TRUE(near(colour_at(deskmora::fetch_screen(record, HASH, 640, 50, 0), 0.05, 0.05), 0x262b33));
}

TEST_F(AgentService, AHelperOfARefusedUidLeavesNobodyLoggedIn) {
  // Our uid is below the least the service takes.
  start(static_cast<long>(::getuid()) + 1);
  agent_->start_helper();
  ASSERT_TRUE(eventually([&] { return agent_->log().find("refused a session helper") != std::string::npos; }))
      << agent_->log();
  EXPECT_FALSE(logged_in());
  EXPECT_EQ(found().student_name, "");
}

}  // namespace
