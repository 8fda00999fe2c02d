// The agent client against simulated agents: signed requests are served and
// logged byte for byte, unsigned ones refused with the agent's message, and
// each kind of HTTP misbehaviour ends in the text the teacher is shown.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <ostream>

#include "console/network/agent_client.h"
#include "console/network/network_error.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_reader.h"
#include "sim_fixture.h"
#include "support/raw_exchange.h"
#include "support/test_ports.h"

namespace {

using agent_sim::SimProcess;
using deskmora::DeviceRecord;
using deskmora::TeacherNetworkError;
using deskmora::testing::test_port;
using lan_protocol::Object;
using lan_protocol::Value;
using sim_test::integer;
using sim_test::text;

// The JPEG's size, or (0, 0) when it doesn't decode.
std::pair<int, int> jpeg_size(const std::string& jpeg) {
  tjhandle h = tjInitDecompress();
  int w = 0, ht = 0, sub = 0, space = 0;
  int rc = tjDecompressHeader3(h, reinterpret_cast<const unsigned char*>(jpeg.data()),
                               static_cast<unsigned long>(jpeg.size()), &w, &ht, &sub, &space);
  tjDestroy(h);
  return rc == 0 ? std::make_pair(w, ht) : std::make_pair(0, 0);
}

std::string error_text(const std::function<void()>& call) {
  try {
    call();
  } catch (const TeacherNetworkError& e) {
    return e.what();
  }
  return "(no error)";
}

// ctest runs every test in a process of its own, in parallel: each test
// starts its own classroom, on ports of its own (`slot`).
class AgentApi : public testing::Test {
 protected:
  void start(int slot) {
    int port = test_port(921) + 2 * slot;
    sim_ = std::make_unique<SimProcess>(
        sim_test::sim_args(5, "127.0.31." + std::to_string(10 * slot + 1), 0, port + 1));
    for (const auto& d : sim_test::agent_descriptions(*sim_)) records_.push_back(sim_test::record_for(d));
  }
  std::unique_ptr<SimProcess> sim_;
  std::vector<DeviceRecord> records_;
  const std::string hash_ = sim_test::key_hash();
};

TEST_F(AgentApi, ScreensComeAtTheRequestedWidthForEveryMonitor) {
  start(0);
  struct Case {
    std::size_t agent;
    int width, monitor;
    int expect_w, expect_h;
  } cases[] = {{0, 640, 0, 640, 360}, {0, 320, 0, 320, 180}, {4, 1280, 1, 1280, 720}, {4, 100, 0, 320, 180}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.agent) + "/" + std::to_string(c.width) + "/" + std::to_string(c.monitor));
    std::string jpeg = deskmora::fetch_screen(records_[c.agent], hash_, c.width, 50, c.monitor);
    EXPECT_EQ(jpeg_size(jpeg), std::make_pair(c.expect_w, c.expect_h));
  }
  // Agent 1 has one monitor: the second is refused with a status.
  EXPECT_EQ(error_text([&] { deskmora::fetch_screen(records_[0], hash_, 640, 50, 1); }),
            "รับภาพจาก LAB-PC01 ไม่สำเร็จ: HTTP Error 404: Not Found");
}

TEST_F(AgentApi, CommandsChangeTheAgentAndAreLoggedAsSent) {
  start(1);
  const DeviceRecord& pc = records_[1];
  EXPECT_TRUE(deskmora::send_message(pc, hash_, "  สวัสดีนักเรียน  ").find("ok")->as_boolean());
  deskmora::send_screen_lock(pc, hash_, true, "พักสายตา", 45);
  Object status = deskmora::fetch_status(pc, hash_);
  EXPECT_TRUE(status.find("locked")->as_boolean());
  EXPECT_EQ(text(status, "lock_message"), "พักสายตา");
  EXPECT_EQ(text(status, "last_message"), "สวัสดีนักเรียน");
  deskmora::send_screen_lock(pc, hash_, false);
  EXPECT_FALSE(deskmora::fetch_status(pc, hash_).find("locked")->as_boolean());

  auto lines = sim_test::http_lines(*sim_, pc.address);
  ASSERT_GE(lines.size(), 5u);
  const Object& message = lines[0];
  EXPECT_EQ(text(message, "method"), "POST");
  EXPECT_EQ(text(message, "target"), "/api/command");
  EXPECT_TRUE(message.find("verified")->as_boolean());
  EXPECT_EQ(text(message, "body"), "{\"command\":\"message\",\"message\":\"สวัสดีนักเรียน\"}");
  EXPECT_EQ(text(lines[1], "body"), "{\"command\":\"lock\",\"message\":\"พักสายตา\",\"duration_seconds\":45}");
  EXPECT_EQ(text(lines[3], "body"), "{\"command\":\"unlock\"}");
  EXPECT_EQ(text(lines[2], "body"), "");
}

TEST_F(AgentApi, RemoteControlSessionCarriesInputEventsUntilStopped) {
  start(2);
  const DeviceRecord& pc = records_[2];
  Object granted = deskmora::request_remote_control(pc, hash_, "Deskmora v1.0.4");
  std::string token = text(granted, "session_token");
  ASSERT_FALSE(token.empty());
  Object move{{"action", Value("move")}, {"x", Value(0.25)}, {"y", Value(1.0)}};
  Object key{{"action", Value("key")}, {"key", Value("Return")}, {"state", Value("down")}};
  EXPECT_TRUE(deskmora::send_remote_event(pc, hash_, token, move).find("ok")->as_boolean());
  EXPECT_TRUE(deskmora::send_remote_event(pc, hash_, token, key).find("ok")->as_boolean());
  Object status = deskmora::fetch_status(pc, hash_);
  EXPECT_TRUE(status.find("remote_control_active")->as_boolean());
  EXPECT_EQ(integer(status, "input_events"), 2);
  // A wrong token, or an event the agent can't carry out, is refused.
  EXPECT_EQ(error_text([&] { deskmora::send_remote_event(pc, hash_, "not-the-token", move); }),
            "ไม่มีสิทธิ์ควบคุมเครื่องนี้");
  Object bad{{"action", Value("fly")}};
  EXPECT_EQ(error_text([&] { deskmora::send_remote_event(pc, hash_, token, bad); }), "เหตุการณ์ควบคุมไม่ถูกต้อง");
  EXPECT_TRUE(deskmora::stop_remote_control(pc, hash_, token).find("ok")->as_boolean());
  EXPECT_EQ(error_text([&] { deskmora::send_remote_event(pc, hash_, token, move); }), "ไม่มีสิทธิ์ควบคุมเครื่องนี้");

  auto lines = sim_test::http_lines(*sim_, pc.address);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(text(lines[0], "body"), "{\"teacher_label\":\"Deskmora v1.0.4\"}");
  EXPECT_EQ(text(lines[1], "body"),
            "{\"session_token\":\"" + token + "\",\"monitor\":0,\"event\":{\"action\":\"move\",\"x\":0.25,\"y\":1.0}}");
}

TEST_F(AgentApi, StudentWhoRefusesGivesTheAgentsReason) {
  start(3);
  ASSERT_TRUE(sim_->control("consent 4 deny"));
  EXPECT_EQ(error_text([&] { deskmora::request_remote_control(records_[3], hash_); }),
            "นักเรียนไม่อนุญาตให้ควบคุมเครื่อง");
  ASSERT_TRUE(sim_->control("consent 4 wait:0.5"));
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(text(deskmora::request_remote_control(records_[3], hash_), "session_token").empty());
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(450));
}

TEST_F(AgentApi, RequestsUnderAnotherKeyAreRefusedWith401) {
  start(4);
  std::string other = lan_protocol::hex_lower(lan_protocol::sha256("wrong key"));
  EXPECT_EQ(error_text([&] { deskmora::fetch_status(records_[0], other); }),
            "ยืนยันตัวตนไม่ผ่าน: คีย์ห้องเรียนหรือเวลาของเครื่องไม่ตรงกัน");
  EXPECT_EQ(error_text([&] { deskmora::fetch_screen(records_[0], other); }),
            "รับภาพจาก LAB-PC01 ไม่สำเร็จ: HTTP Error 401: Unauthorized");
  bool refused_logged = false;
  for (const auto& l : sim_test::http_lines(*sim_, records_[0].address)) {
    if (!l.find("verified")->as_boolean() && integer(l, "status") == 401) refused_logged = true;
  }
  EXPECT_TRUE(refused_logged);
}

using deskmora::testing::raw_status_line;

std::string status_line(const deskmora::AgentRequest& request, const std::string& address, int port) {
  return raw_status_line(request, address, port);
}

TEST_F(AgentApi, EachAgentServesARequestOnceAndKeepsItsOwnReplayGuard) {
  start(5);
  deskmora::AgentRequest request = deskmora::_build_request(records_[0], "GET", "/api/status", "", hash_);
  EXPECT_EQ(status_line(request, records_[0].address, records_[0].port), "HTTP/1.1 200 OK");
  EXPECT_EQ(status_line(request, records_[0].address, records_[0].port), "HTTP/1.1 401 Unauthorized");
  // Another computer has never seen the nonce.
  EXPECT_EQ(status_line(request, records_[1].address, records_[1].port), "HTTP/1.1 200 OK");
  // A target other than the one signed fails.
  deskmora::AgentRequest moved = deskmora::_build_request(records_[2], "GET", "/api/status", "", hash_);
  moved.target = "/api/status?x=1";
  EXPECT_EQ(status_line(moved, records_[2].address, records_[2].port), "HTTP/1.1 401 Unauthorized");
}

TEST_F(AgentApi, ABodyOverTheLimitIsRefusedWith413AndTheAgentsMessage) {
  start(6);
  const std::string body = "{\"command\":\"message\",\"message\":\"" + std::string(10 * 1024 * 1024, 'x') + "\"}";
  EXPECT_EQ(error_text([&] { deskmora::_request_json(records_[0], "POST", "/api/command", body, hash_, 5.0); }),
            "คำขอมีขนาดใหญ่เกินไป");
  // Nothing of it was carried out: the agent still answers a small one.
  EXPECT_EQ(text(deskmora::send_message(records_[0], hash_, "hi"), "message"), "แสดงข้อความบนเครื่องนักเรียนแล้ว");
}

// Hostile agents: agent N misbehaves in the (N-1)-th way of the simulator's list.
struct Misbehaving {
  const char* name;
  std::size_t agent;  // 0-based
  bool screen;        // fetch_screen, else fetch_status
  double timeout;
  const char* error;        // expected error text, or nullptr for success
  std::size_t screen_size;  // for a success: expected body length (0: any that decodes)
  int slot;                 // ports of its own
};

void PrintTo(const Misbehaving& c, std::ostream* os) { *os << c.name; }

class HostileAgentApi : public testing::TestWithParam<Misbehaving> {
 protected:
  void SetUp() override {
    int port = test_port(941) + 2 * static_cast<int>(c().slot);
    auto args = sim_test::sim_args(7, "127.0.32." + std::to_string(10 * c().slot + 1), 0, port + 1);
    args.insert(args.end(), {"--hostile", "--stall-seconds", "3"});
    sim_ = std::make_unique<SimProcess>(args);
    for (const auto& d : sim_test::agent_descriptions(*sim_)) records_.push_back(sim_test::record_for(d));
  }
  const Misbehaving& c() const { return GetParam(); }
  std::unique_ptr<SimProcess> sim_;
  std::vector<DeviceRecord> records_;
};

TEST_P(HostileAgentApi, EndsInTheTextTheTeacherSees) {
  const Misbehaving& c = this->c();
  const DeviceRecord& pc = records_.at(c.agent);
  std::string hash = sim_test::key_hash();
  if (c.error != nullptr) {
    std::string got = error_text([&] {
      if (c.screen) {
        deskmora::fetch_screen(pc, hash, 640, 50, 0, c.timeout);
      } else {
        deskmora::fetch_status(pc, hash, c.timeout);
      }
    });
    EXPECT_EQ(got.substr(0, std::string(c.error).size()), c.error);
    return;
  }
  std::string jpeg = deskmora::fetch_screen(pc, hash, 640, 50, 0, c.timeout);
  if (c.screen_size != 0) {
    EXPECT_EQ(jpeg.size(), c.screen_size);
  }
  EXPECT_EQ(jpeg_size(jpeg), std::make_pair(640, 360));
}

INSTANTIATE_TEST_SUITE_P(
    Simulator, HostileAgentApi,
    testing::Values(Misbehaving{"WellBehaved", 0, true, 2.5, nullptr, 0, 0},
                    Misbehaving{"StallScreen", 1, true, 1.0, "รับภาพจาก LAB-PC02 ไม่สำเร็จ: ", 0, 1},
                    Misbehaving{"StallStatus", 1, false, 1.0, "เชื่อมต่อ LAB-PC02 ไม่สำเร็จ: ", 0, 2},
                    // About 4 s in all, but never 2.5 s without data: not cut.
                    Misbehaving{"SlowSteadyBody", 2, true, 2.5, nullptr, 0, 3},
                    Misbehaving{"OversizeScreenIsCut", 3, true, 2.5, nullptr, 8388608, 4},
                    Misbehaving{"PngContentType", 4, true, 2.5, "LAB-PC05 ส่งข้อมูลภาพไม่ถูกต้อง", 0, 5},
                    Misbehaving{"ErrorWithMessage", 5, false, 2.0, "เครื่องนักเรียนไม่พร้อมให้บริการชั่วคราว", 0, 6},
                    Misbehaving{"ErrorWithMessageScreen", 5, true, 2.5,
                                "รับภาพจาก LAB-PC06 ไม่สำเร็จ: HTTP Error 503: Service Unavailable", 0, 7},
                    Misbehaving{"ErrorWithoutMessage", 6, false, 2.0, "Internal Server Error", 0, 8}),
    [](const testing::TestParamInfo<Misbehaving>& p) { return std::string(p.param.name); });

}  // namespace
