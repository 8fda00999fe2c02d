// The system service's desktop against a session helper over a real Unix
// socket: calls carried to the helper's desktop and their answers back, the
// student named from the socket's peer by the listener, a helper of a
// refused uid, and what the computer answers while nobody is logged in.
#include "agent/session_desktop.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "agent/agent.h"
#include "agent/peer_user.h"
#include "agent/session_channel.h"
#include "agent/session_helper.h"
#include "agent/session_link.h"
#include "agent/session_listener.h"
#include "lan_protocol/json_reader.h"
#include "support/fake_desktop.h"
#include "support/temp_dir.h"

namespace agent {
namespace {

using lan_protocol::Object;
using testing::FakeDesktop;

Object json(const std::string& text) { return *lan_protocol::read_json_object(text); }

std::string message_of(const Reply& r) {
  const auto* m = r.body.find("message");
  return m != nullptr && m->is_string() ? m->as_string() : std::string();
}

bool flag(const Object& o, const char* key) {
  const auto* v = o.find(key);
  return v != nullptr && v->is_boolean() && v->as_boolean();
}

// Waits for a condition another thread makes true (never a fixed time).
bool eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

AgentIdentity identity() {
  AgentIdentity id;
  id.access_key_hash = std::string(64, 'a');
  id.device_id = "DEV-1";
  id.computer_name = "LAB-PC01";
  id.control_port = 47832;
  id.platform = "test";
  return id;
}

class SessionDesktopTest : public ::testing::Test {
 protected:
  ~SessionDesktopTest() override { leave(); }

  // A helper over `helper_desktop_` on the other end of a socket pair.
  void connect_helper() {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_TRUE(desktop_.attach(socket_channel(pair[0]), STUDENT));
    helper_channel_ = socket_channel(pair[1]);
    helper_ = std::thread([this] { serve_session(*helper_channel_, helper_desktop_); });
  }
  // The student logs out: the helper's end closes.
  void leave() {
    if (!helper_.joinable()) return;
    helper_channel_->shut_down();
    helper_.join();
    helper_channel_.reset();
  }

  static constexpr const char* STUDENT = "ด.ญ. มานี มีนา";

  std::vector<PowerCommand> carried_out_;
  SessionDesktop desktop_{[](int width, int quality) { return "no-session " + std::to_string(width) + " " +
                                                               std::to_string(quality); },
                          [this](PowerCommand c) { carried_out_.push_back(c); }};
  FakeDesktop helper_desktop_;
  std::unique_ptr<SessionChannel> helper_channel_;
  std::thread helper_;
};

struct ForwardCase {
  const char* description;
  std::function<void(Desktop&)> act;
  std::vector<std::string> calls;
};

class SessionDesktopForwards : public SessionDesktopTest, public ::testing::WithParamInterface<ForwardCase> {};

TEST_P(SessionDesktopForwards, ToTheHelpersDesktop) {
  connect_helper();
  GetParam().act(desktop_);
  EXPECT_EQ(helper_desktop_.calls(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SessionDesktopForwards,
    ::testing::Values(
        ForwardCase{"message", [](Desktop& d) { d.show_message("ส่งงานด้วย"); }, {"show_message(ส่งงานด้วย)"}},
        ForwardCase{"lock", [](Desktop& d) { d.lock("ตั้งใจฟัง", 300); }, {"lock(ตั้งใจฟัง,300)"}},
        ForwardCase{"unlock", [](Desktop& d) { d.unlock(); }, {"unlock()"}},
        ForwardCase{"capture", [](Desktop& d) { d.capture(1, 640, 50); }, {"capture(1,640,50)"}},
        ForwardCase{"input",
                    [](Desktop& d) { d.inject(InputEvent{1, json(R"({"action":"text","text":"ก"})")}); },
                    {"inject(1,text)"}},
        ForwardCase{"power_warning", [](Desktop& d) { d.power(PowerCommand::shutdown); }, {"power(shutdown)"}}),
    [](const auto& p) { return std::string(p.param.description); });

TEST_F(SessionDesktopTest, AnswersComeBackWhole) {
  connect_helper();
  helper_desktop_.jpeg = std::string("\xff\xd8\0\x01 bytes\xff\xd9", 11);
  EXPECT_EQ(desktop_.capture(0, 320, 40), helper_desktop_.jpeg);
  EXPECT_EQ(desktop_.monitor_count(), 2);
  EXPECT_EQ(desktop_.capabilities(), helper_desktop_.capabilities());
  // The service carries the power command out itself: it holds the rights.
  desktop_.power(PowerCommand::restart);
  EXPECT_EQ(carried_out_, std::vector<PowerCommand>{PowerCommand::restart});
}

TEST_F(SessionDesktopTest, TheStudentIsWhomTheListenerNamedNotWhatTheHelperSays) {
  connect_helper();
  StudentSession s = desktop_.session();
  EXPECT_TRUE(s.logged_in);
  EXPECT_EQ(s.student_name, STUDENT);
  EXPECT_NE(s.student_name, helper_desktop_.student.student_name);
}

TEST_F(SessionDesktopTest, NobodyLoggedInStillAnswersWithClearRefusals) {
  Agent agent(identity(), desktop_);
  const Object d = agent.description();
  EXPECT_FALSE(flag(d, "logged_in"));
  EXPECT_EQ(d.find("student_name")->as_string(), "");
  EXPECT_EQ(d.find("monitor_count")->as_integer().to_int64(), 1);
  EXPECT_EQ(agent.screen(640, 50, 0).jpeg, "no-session 640 50");

  struct Refused {
    const char* body;
  } refused[] = {{R"({"command":"message","message":"สวัสดี"})"}, {R"({"command":"lock","message":"หยุด"})"}};
  for (const Refused& r : refused) {
    Reply reply = agent.command(json(r.body));
    EXPECT_EQ(reply.status, 409) << r.body;
    EXPECT_EQ(message_of(reply), NO_SESSION_MESSAGE) << r.body;
  }
  const Object status = agent.status().body;
  EXPECT_FALSE(flag(status, "locked"));
  EXPECT_EQ(status.find("last_message")->as_string(), "");
  Reply control = agent.remote_request(json(R"({"teacher_label":"ครู"})"), [] { return false; });
  EXPECT_EQ(control.status, 409);
  EXPECT_EQ(message_of(control), NO_SESSION_MESSAGE);
  EXPECT_EQ(agent.command(json(R"({"command":"unlock"})")).status, 200);
  // A restart needs nobody to warn.
  EXPECT_EQ(agent.command(json(R"({"command":"restart"})")).status, 200);
  EXPECT_EQ(carried_out_, std::vector<PowerCommand>{PowerCommand::restart});
}

TEST_F(SessionDesktopTest, TheSeatIsTheFirstHelpersUntilItGoes) {
  connect_helper();
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  std::unique_ptr<SessionChannel> second = socket_channel(pair[1]);
  EXPECT_FALSE(desktop_.attach(socket_channel(pair[0]), "another"));
  // Refused: its end was closed, and the second helper reads the end.
  char byte = 0;
  EXPECT_FALSE(second->read_all(&byte, 1));
  EXPECT_EQ(desktop_.session().student_name, STUDENT);
  leave();
  EXPECT_TRUE(eventually([&] { return !desktop_.session().logged_in; }));
  EXPECT_EQ(desktop_.capture(0, 200, 30), "no-session 200 30");
  connect_helper();
  EXPECT_TRUE(desktop_.session().logged_in);
}

TEST_F(SessionDesktopTest, AQuestionTheConsoleGaveUpIsTakenFromTheHelper) {
  connect_helper();
  helper_desktop_.consent_with = [](const std::function<bool()>& withdrawn) {
    EXPECT_TRUE(eventually(withdrawn));
    return ConsentAnswer::withdrawn;
  };
  Agent agent(identity(), desktop_);
  std::atomic<bool> gave_up{false};
  std::thread console([&] { gave_up = true; });
  Reply r = agent.remote_request(json(R"({"teacher_label":"ครูสมชาย"})"), [&] { return gave_up.load(); });
  console.join();
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(helper_desktop_.calls(), std::vector<std::string>{"ask_consent(ครูสมชาย)"});
}

TEST_F(SessionDesktopTest, TheStudentsEndButtonEndsTheSessionInTheService) {
  connect_helper();
  Agent agent(identity(), desktop_);
  Reply r = agent.remote_request(json(R"({"teacher_label":"ครู"})"), [] { return false; });
  ASSERT_EQ(r.status, 200);
  EXPECT_TRUE(flag(agent.description(), "remote_control_active"));
  ASSERT_TRUE(helper_desktop_.student_ends);
  helper_desktop_.student_ends();
  EXPECT_TRUE(eventually([&] { return !flag(agent.description(), "remote_control_active"); }));
  EXPECT_TRUE(eventually([&] {
    std::vector<std::string> calls = helper_desktop_.calls();
    return !calls.empty() && calls.back() == "session_ended()";
  }));
}

TEST_F(SessionDesktopTest, ASessionEndsWhenTheStudentLogsOut) {
  connect_helper();
  Agent agent(identity(), desktop_);
  ASSERT_EQ(agent.remote_request(json(R"({"teacher_label":"ครู"})"), [] { return false; }).status, 200);
  leave();
  EXPECT_TRUE(eventually([&] { return !flag(agent.description(), "remote_control_active"); }));
}

struct ListenerCase {
  const char* description;
  uid_t least_uid_above_ours;  // added to our uid
  bool taken;
};

class SessionListenerChecksThePeer : public ::testing::TestWithParam<ListenerCase> {};

TEST_P(SessionListenerChecksThePeer, ByItsUid) {
  deskmora::testing::TempDir dir;
  const std::string path = (dir.root() / "run" / "session.sock").string();
  SessionDesktop desktop([](int, int) { return std::string("none"); }, [](PowerCommand) {});
  SessionListener listener(path, ::getuid() + GetParam().least_uid_above_ours, desktop);
  listener.start();
  std::string error;
  std::unique_ptr<SessionChannel> link = connect_session_socket(path, error);
  ASSERT_TRUE(link) << error;
  if (GetParam().taken) {
    EXPECT_TRUE(eventually([&] { return desktop.session().logged_in; }));
    // Named by the kernel's record of the peer: our own user.
    EXPECT_EQ(desktop.session().student_name, user_full_name(::getuid()).value());
  } else {
    // Refused: the service hangs up at once and nobody is logged in.
    EXPECT_FALSE(read_session_message(*link));
    EXPECT_FALSE(desktop.session().logged_in);
  }
}

INSTANTIATE_TEST_SUITE_P(Uids, SessionListenerChecksThePeer,
                         ::testing::Values(ListenerCase{"a_student", 0, true},
                                           ListenerCase{"a_user_below_the_students", 1, false}),
                         [](const auto& p) { return std::string(p.param.description); });

}  // namespace
}  // namespace agent
