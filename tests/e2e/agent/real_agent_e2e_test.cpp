// The console's network module against the real deskmora-agent on the
// test's Xvfb desktop, which shows a known picture: discovery and the
// thumbnail, the refusals of foreign, replayed, late and oversized
// requests, the lock against xdotool, consent clicked by xdotool with
// Latin and Thai typed into a Tk entry, and a restart's power command.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "agent/x11/x11_test_desktop.h"
#include "agent_process.h"
#include "console/network/agent_client.h"
#include "console/network/discovery.h"
#include "console/network/network_error.h"
#include "lan_protocol/clock.h"
#include "lan_protocol/json_reader.h"
#include "support/raw_exchange.h"
#include "support/test_ports.h"

namespace {

using agent_e2e::AgentProcess;
using deskmora::TeacherNetworkError;

const std::string HASH = agent_e2e::key_hash("real agent e2e key");
constexpr unsigned long RED = 0xd02020, GREEN = 0x20b040, BLUE = 0x2040d0, YELLOW = 0xe0d020;

std::string error_text(const std::function<void()>& call) {
  try {
    call();
  } catch (const TeacherNetworkError& e) {
    return e.what();
  }
  return "(no error)";
}

bool eventually(const std::function<bool()>& condition, double seconds = 5) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < give_up) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// Each test runs on an X server of its own but shares the network
// namespace: ports by the test's place in this list.
int slot_of_current_test() {
  static const char* tests[] = {"DiscoveryFindsItAndTheThumbnailShowsTheDesktop", "RefusesWithTheStatusTheWireFixes",
                                "ALockKeepsXdotoolsTypingFromTheWindowBehindUntilUnlock",
                                "ConsentClickedByTheStudentLetsLatinAndThaiReachATkEntry",
                                "ARestartWarnsForFifteenSecondsThenRunsThePowerCommand",
                                "AQuestionWhoseConsoleHungUpIsTakenAway"};
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (int i = 0; i < static_cast<int>(std::size(tests)); ++i) {
    if (name.rfind(tests[i], 0) == 0) return i;
  }
  throw std::runtime_error("a new test needs its place in the list");
}

class RealAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    const int w = desktop_.width(), h = desktop_.height();
    desktop_.fill(0, 0, w / 2, h / 2, RED);
    desktop_.fill(w / 2, 0, w - w / 2, h / 2, GREEN);
    desktop_.fill(0, h / 2, w / 2, h - h / 2, BLUE);
    desktop_.fill(w / 2, h / 2, w - w / 2, h - h / 2, YELLOW);
    const int slot = slot_of_current_test();
    discovery_port_ = deskmora::testing::test_port(1101) + 2 * slot;
    agent_ = std::make_unique<AgentProcess>(HASH, discovery_port_ + 1, discovery_port_);
  }

  // The top-most of the agent's panels, or 0.
  Window panel(XWindowAttributes& a) { return desktop_.top_window_named("Deskmora", a); }

  static void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(AgentProcess::run(args), 0);
  }

  agent::x11::testing::TestDesktop desktop_;
  int discovery_port_ = 0;
  std::unique_ptr<AgentProcess> agent_;
};

TEST_F(RealAgent, DiscoveryFindsItAndTheThumbnailShowsTheDesktop) {
  std::vector<deskmora::DeviceRecord> found = deskmora::discover_devices(HASH, discovery_port_, 0.9, "127.255.255.255");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].computer_name, "LAB-X11");
  EXPECT_EQ(found[0].room_name, "ห้อง 3");
  const std::string jpeg = deskmora::fetch_screen(found[0], HASH, 640, 50, 0);
  tjhandle h = tjInitDecompress();
  int width = 0, height = 0, sub = 0, space = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  ASSERT_EQ(tjDecompressHeader3(h, bytes, static_cast<unsigned long>(jpeg.size()), &width, &height, &sub, &space), 0);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width * height * 3));
  tjDecompress2(h, bytes, static_cast<unsigned long>(jpeg.size()), rgb.data(), width, 0, height, TJPF_RGB, 0);
  tjDestroy(h);
  EXPECT_EQ(width, 640);
  struct Spot {
    double x, y;
    unsigned long rgb;
  };
  for (const Spot& s : {Spot{0.25, 0.25, RED}, Spot{0.75, 0.25, GREEN}, Spot{0.25, 0.75, BLUE}, Spot{0.75, 0.75, YELLOW}}) {
    const std::size_t i = (static_cast<std::size_t>(s.y * height) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(s.x * width)) * 3;
    const int dr = rgb[i] - static_cast<int>((s.rgb >> 16) & 255), dg = rgb[i + 1] - static_cast<int>((s.rgb >> 8) & 255),
              db = rgb[i + 2] - static_cast<int>(s.rgb & 255);
    EXPECT_LE(std::abs(dr) + std::abs(dg) + std::abs(db), 30) << s.x << "," << s.y;
  }
  // Nothing drawn since: the same bytes again.
  EXPECT_EQ(deskmora::fetch_screen(found[0], HASH, 640, 50, 0), jpeg);
}

// The status line of one raw exchange with the agent on loopback.
std::string status_line(const deskmora::AgentRequest& request, int port) {
  return deskmora::testing::raw_status_line(request, "127.0.0.1", port);
}

TEST_F(RealAgent, RefusesWithTheStatusTheWireFixes) {
  const deskmora::DeviceRecord record = agent_->record();
  const std::string bad_key = "ยืนยันตัวตนไม่ผ่าน: คีย์ห้องเรียนหรือเวลาของเครื่องไม่ตรงกัน";
  EXPECT_EQ(error_text([&] { deskmora::fetch_status(record, agent_e2e::key_hash("another room")); }), bad_key);
  EXPECT_EQ(error_text([&] { deskmora::fetch_screen(record, agent_e2e::key_hash("another room")); }),
            "รับภาพจาก LAB-X11 ไม่สำเร็จ: HTTP Error 401: Unauthorized");
  // A console whose clock is 61 s ahead.
  const double now = lan_protocol::system_wall_seconds();
  lan_protocol::set_wall_clock([now] { return now + 61; });
  deskmora::AgentRequest late = deskmora::_build_request(record, "GET", "/api/status", "", HASH);
  lan_protocol::reset_wall_clock();
  EXPECT_EQ(status_line(late, record.port), "HTTP/1.1 401 Unauthorized");
  // A request played again.
  deskmora::AgentRequest once = deskmora::_build_request(record, "GET", "/api/status", "", HASH);
  EXPECT_EQ(status_line(once, record.port), "HTTP/1.1 200 OK");
  EXPECT_EQ(status_line(once, record.port), "HTTP/1.1 401 Unauthorized");
  const std::string big = "{\"command\":\"message\",\"message\":\"" + std::string(10 * 1024 * 1024, 'x') + "\"}";
  EXPECT_EQ(error_text([&] { deskmora::_request_json(record, "POST", "/api/command", big, HASH, 5.0); }),
            "คำขอมีขนาดใหญ่เกินไป");
  // None of them did anything: no message window, and the agent still serves.
  XWindowAttributes a{};
  EXPECT_EQ(panel(a), 0u);
  EXPECT_EQ(deskmora::fetch_status(record, HASH).find("ok")->as_boolean(), true);
}

TEST_F(RealAgent, ALockKeepsXdotoolsTypingFromTheWindowBehindUntilUnlock) {
  Display* d = desktop_.display();
  Window behind = desktop_.fill(200, 200, 500, 300, 0x406080);
  XSelectInput(d, behind, KeyPressMask | ButtonPressMask);
  XSetInputFocus(d, behind, RevertToParent, CurrentTime);
  XSync(d, False);
  auto typed_and_clicked = [&] {
    xdotool({"mousemove", "400", "350", "click", "1", "type", "abc"});
    XSync(d, False);
    int keys = 0, clicks = 0;
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      keys += e.type == KeyPress && e.xany.window == behind;
      clicks += e.type == ButtonPress && e.xany.window == behind;
    }
    return std::make_pair(keys, clicks);
  };
  EXPECT_EQ(typed_and_clicked(), std::make_pair(3, 1));
  const deskmora::DeviceRecord record = agent_->record();
  EXPECT_EQ(deskmora::send_screen_lock(record, HASH, true, "ครูล็อกหน้าจอชั่วคราว", 300).find("message")->as_string(),
            "ล็อกหน้าจอแล้ว");
  ASSERT_TRUE(eventually([&] { return deskmora::fetch_status(record, HASH).find("locked")->as_boolean(); }));
  // The grab is taken on the agent's own thread: wait until keys stop arriving.
  auto someone_holds_the_keyboard = [&] {
    const int grab = XGrabKeyboard(d, behind, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (grab == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    return grab == AlreadyGrabbed;
  };
  ASSERT_TRUE(eventually(someone_holds_the_keyboard));
  EXPECT_EQ(typed_and_clicked(), std::make_pair(0, 0));
  deskmora::send_screen_lock(record, HASH, false);
  ASSERT_TRUE(eventually([&] { return !someone_holds_the_keyboard(); }));
  XSetInputFocus(d, behind, RevertToParent, CurrentTime);
  EXPECT_EQ(typed_and_clicked(), std::make_pair(3, 1));
}

TEST_F(RealAgent, ConsentClickedByTheStudentLetsLatinAndThaiReachATkEntry) {
  deskmora::testing::TempDir dir;
  const std::string typed = (dir.root() / "typed.txt").string();
  const std::string script = (dir.root() / "entry.tcl").string();
  std::ofstream(script) << "entry .e -font {{TH SarabunPSK} 24}\npack .e\nwm geometry . 500x80+900+700\n"
                           "update\nfocus -force .e\n"
                           "proc dump {} { set f [open [lindex $::argv 0] w]; fconfigure $f -encoding utf-8;"
                           " puts -nonewline $f [.e get]; close $f; after 50 dump }\ndump\n";
  pid_t wish = 0;
  {
    std::vector<std::string> args{"wish8.6", script, typed};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&wish, "wish8.6", nullptr, nullptr, argv.data(), environ), 0);
  }
  auto entry_text = [&] {
    std::ifstream in(typed);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(typed); }));

  const deskmora::DeviceRecord record = agent_->record();
  auto reply = std::async(std::launch::async, [&] { return deskmora::request_remote_control(record, HASH, "Deskmora v1.0.4"); });
  XWindowAttributes a{};
  ASSERT_TRUE(eventually([&] { return panel(a) != 0; }));
  // "อนุญาต" is the left of the two buttons along the panel's bottom.
  xdotool({"mousemove", std::to_string(a.x + a.width / 2 - 40), std::to_string(a.y + a.height - 36), "click", "1"});
  lan_protocol::Object granted = reply.get();
  ASSERT_NE(granted.find("session_token"), nullptr);
  const std::string token = granted.find("session_token")->as_string();
  EXPECT_TRUE(deskmora::fetch_status(record, HASH).find("remote_control_active")->as_boolean());
  // The session's mark is up while it runs.
  ASSERT_TRUE(eventually([&] { return panel(a) != 0 && a.y < 100; }));

  for (const char* c : {"H", "i", " ", "ก", "ข", "ำ", "!"}) {
    lan_protocol::Object event;
    event.append_unique("action", lan_protocol::Value("text"));
    event.append_unique("text", lan_protocol::Value(c));
    deskmora::send_remote_event(record, HASH, token, event);
  }
  EXPECT_TRUE(eventually([&] { return entry_text() == "Hi กขำ!"; })) << entry_text();

  deskmora::stop_remote_control(record, HASH, token);
  EXPECT_TRUE(eventually([&] { return panel(a) == 0; }));
  EXPECT_FALSE(deskmora::fetch_status(record, HASH).find("remote_control_active")->as_boolean());
  ::kill(wish, SIGTERM);
  ::waitpid(wish, nullptr, 0);
}

TEST_F(RealAgent, ARestartWarnsForFifteenSecondsThenRunsThePowerCommand) {
  const deskmora::DeviceRecord record = agent_->record();
  const auto ordered = std::chrono::steady_clock::now();
  EXPECT_EQ(deskmora::send_command(record, HASH, lan_protocol::PowerCommand::restart).find("message")->as_string(),
            "เครื่องจะรีสตาร์ตใน 15 วินาที");
  XWindowAttributes a{};
  ASSERT_TRUE(eventually([&] { return panel(a) != 0; }));
  EXPECT_EQ(agent_->power_written(), "");
  ASSERT_TRUE(eventually([&] { return agent_->power_written() == "restart\n"; }, 20));
  EXPECT_GE(std::chrono::steady_clock::now() - ordered, std::chrono::seconds(14));
  EXPECT_TRUE(eventually([&] { return panel(a) == 0; }));
}

TEST_F(RealAgent, AQuestionWhoseConsoleHungUpIsTakenAway) {
  const deskmora::DeviceRecord record = agent_->record();
  // A console that waits only a second for the student, then closes its
  // connection.
  auto gave_up = std::async(std::launch::async, [&] {
    return error_text([&] { deskmora::request_remote_control(record, HASH, "Deskmora v1.0.4", 1.5); });
  });
  XWindowAttributes a{};
  ASSERT_TRUE(eventually([&] { return panel(a) != 0; }));
  EXPECT_NE(gave_up.get(), "(no error)");
  EXPECT_TRUE(eventually([&] { return panel(a) == 0; }));
  EXPECT_TRUE(eventually([&] { return deskmora::fetch_status(record, HASH).find("remote_requests_waiting")->as_integer().to_int64() == 0; }));
  EXPECT_FALSE(deskmora::fetch_status(record, HASH).find("remote_control_active")->as_boolean());
}

}  // namespace
