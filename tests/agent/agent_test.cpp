// The agent's answers to the wire's operations over a fake desktop, on a
// clock the test moves: what the console is told and what the desktop is
// asked to do.
#include "agent/agent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lan_protocol/json_reader.h"
#include "support/fake_desktop.h"

namespace agent {
namespace {

using lan_protocol::Object;
using testing::FakeDesktop;

Object json(const std::string& text) {
  auto o = lan_protocol::read_json_object(text);
  if (!o) throw std::invalid_argument("bad JSON in test: " + text);
  return *o;
}

std::string message_of(const Reply& r) {
  const auto* m = r.body.find("message");
  return m != nullptr && m->is_string() ? m->as_string() : std::string();
}

bool flag(const Object& o, const char* key) {
  const auto* v = o.find(key);
  return v != nullptr && v->is_boolean() && v->as_boolean();
}

class AgentTest : public ::testing::Test {
 protected:
  AgentIdentity identity() {
    AgentIdentity id;
    id.access_key_hash = std::string(64, 'a');
    id.device_id = "DEV-1";
    id.computer_name = "LAB-PC01";
    id.school_name = "โรงเรียน";
    id.room_name = "ห้อง 1";
    id.address = "127.0.0.1";
    id.control_port = 47832;
    id.platform = "test";
    return id;
  }
  double now_ = 1000;
  FakeDesktop desktop_;
  Agent agent_{identity(), desktop_, [this] { return now_; }};

  std::string grant() {
    Reply r = agent_.remote_request(json(R"({"teacher_label":"Deskmora v1.0.4"})"), [] { return false; });
    EXPECT_EQ(r.status, 200);
    return r.body.find("session_token")->as_string();
  }
};

struct CommandCase {
  const char* description;
  const char* body;
  int status;
  const char* message;
  std::vector<std::string> calls;
};

class AgentCommand : public AgentTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(AgentCommand, AnswersAndAsksTheDesktop) {
  const CommandCase& c = GetParam();
  Reply r = agent_.command(json(c.body));
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(message_of(r), c.message);
  EXPECT_EQ(flag(r.body, "ok"), c.status == 200);
  EXPECT_EQ(desktop_.calls(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AgentCommand,
    ::testing::Values(
        CommandCase{"Message", R"({"command":"message","message":"  สวัสดี  "})", 200,
                    "แสดงข้อความบนเครื่องนักเรียนแล้ว", {"show_message(สวัสดี)"}},
        CommandCase{"BlankMessage", R"({"command":"message","message":"   "})", 400, "ไม่มีข้อความ", {}},
        CommandCase{"Lock", R"({"command":"lock","message":"พักสายตา","duration_seconds":45})", 200, "ล็อกหน้าจอแล้ว",
                    {"lock(พักสายตา,45)"}},
        CommandCase{"LockTooLong", R"({"command":"lock","message":"","duration_seconds":99999})", 200,
                    "ล็อกหน้าจอแล้ว", {"lock(,1800)"}},
        CommandCase{"LockWithoutDuration", R"({"command":"lock","message":"x"})", 200, "ล็อกหน้าจอแล้ว",
                    {"lock(x,300)"}},
        CommandCase{"Unlock", R"({"command":"unlock"})", 200, "ปลดล็อกหน้าจอแล้ว", {"unlock()"}},
        CommandCase{"Restart", R"({"command":"restart"})", 200, "เครื่องจะรีสตาร์ตใน 15 วินาที", {"power(restart)"}},
        CommandCase{"Shutdown", R"({"command":"shutdown"})", 200, "เครื่องจะปิดใน 15 วินาที", {"power(shutdown)"}},
        CommandCase{"Unknown", R"({"command":"reboot"})", 400, "ไม่รู้จักคำสั่งนี้", {}},
        CommandCase{"NoCommand", R"({"message":"x"})", 400, "ไม่มีคำสั่ง", {}}),
    [](const auto& row_info) { return std::string(row_info.param.description); });

TEST_F(AgentTest, ALockIsReportedUntilItsDurationEnds) {
  agent_.command(json(R"({"command":"lock","message":"พัก","duration_seconds":30})"));
  EXPECT_TRUE(flag(agent_.description(), "locked"));
  now_ += 29.5;
  EXPECT_TRUE(flag(agent_.description(), "locked"));
  now_ += 0.5;
  EXPECT_FALSE(flag(agent_.description(), "locked"));
}

TEST_F(AgentTest, TheDescriptionTellsWhoIsLoggedIn) {
  Object d = agent_.description();
  EXPECT_EQ(d.find("student_name")->as_string(), "ด.ญ. สุดารัตน์ แก้วมณี");
  EXPECT_TRUE(flag(d, "logged_in"));
  EXPECT_EQ(d.find("monitor_count")->as_integer().to_int64(), 2);
  desktop_.student = StudentSession{false, "left behind"};
  d = agent_.description();
  EXPECT_EQ(d.find("student_name")->as_string(), "");
  EXPECT_FALSE(flag(d, "logged_in"));
}

struct ConsentCase {
  const char* description;
  ConsentAnswer answer;
  int status;
  const char* message;
  bool token;
};

class AgentConsent : public AgentTest, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(AgentConsent, TheStudentsAnswerDecidesTheReply) {
  const ConsentCase& c = GetParam();
  desktop_.consent = c.answer;
  Reply r = agent_.remote_request(json(R"({"teacher_label":"Deskmora v1.0.4"})"), [] { return false; });
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(message_of(r), c.message);
  EXPECT_EQ(r.body.find("session_token") != nullptr, c.token);
  EXPECT_EQ(flag(agent_.description(), "remote_control_active"), c.token);
  EXPECT_EQ(agent_.requests_waiting(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AgentConsent,
    ::testing::Values(ConsentCase{"Granted", ConsentAnswer::granted, 200, "นักเรียนอนุญาตให้ควบคุมแล้ว", true},
                      ConsentCase{"Denied", ConsentAnswer::denied, 403, "นักเรียนไม่อนุญาตให้ควบคุมเครื่อง", false},
                      ConsentCase{"Closed", ConsentAnswer::closed, 200, "นักเรียนปิดหน้าต่างขออนุญาต", false},
                      ConsentCase{"Withdrawn", ConsentAnswer::withdrawn, 503, "ครูยกเลิกคำขอควบคุมแล้ว", false},
                      ConsentCase{"Gone", ConsentAnswer::gone, 503, "เครื่องนักเรียนปิดไปแล้ว", false}),
    [](const auto& row_info) { return std::string(row_info.param.description); });

TEST_F(AgentTest, ARequestWaitingForItsStudentIsCountedAndHearsOfTheWithdrawal) {
  bool console_gone = false;
  desktop_.consent_with = [&](const std::function<bool()>& withdrawn) {
    EXPECT_EQ(agent_.requests_waiting(), 1);
    EXPECT_FALSE(withdrawn());
    console_gone = true;
    return withdrawn() ? ConsentAnswer::withdrawn : ConsentAnswer::granted;
  };
  Reply r = agent_.remote_request(json(R"({"teacher_label":"x"})"), [&] { return console_gone; });
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(agent_.requests_waiting(), 0);
}

TEST_F(AgentTest, InputEventsNeedTheSessionsTokenAndAValidEvent) {
  const std::string event = R"(,"monitor":1,"event":{"action":"move","x":0.5,"y":0.25}})";
  EXPECT_EQ(agent_.remote_event(json(R"({"session_token":"nothing")" + event)).status, 403);
  const std::string token = grant();
  EXPECT_EQ(agent_.remote_event(json(R"({"session_token":"wrong")" + event)).status, 403);
  EXPECT_EQ(agent_.remote_event(json(R"({"session_token":")" + token + "\"" + event)).status, 200);
  EXPECT_EQ(agent_.remote_event(json(R"({"session_token":")" + token +
                                     R"(","monitor":2,"event":{"action":"move","x":0.5,"y":0.5}})"))
                .status,
            400);
  EXPECT_EQ(desktop_.calls().back(), "inject(1,move)");
}

struct EventCase {
  const char* description;
  const char* event;
  bool valid;
};

class AgentInputEvent : public AgentTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(AgentInputEvent, OnlyTheFiveActionsWithTheirMembersAreCarriedOut) {
  const std::string token = grant();
  Reply r = agent_.remote_event(json(R"({"session_token":")" + token + R"(","monitor":0,"event":)" +
                                     GetParam().event + "}"));
  EXPECT_EQ(r.status, GetParam().valid ? 200 : 400);
}

INSTANTIATE_TEST_SUITE_P(
    Events, AgentInputEvent,
    ::testing::Values(EventCase{"Move", R"({"action":"move","x":1,"y":0})", true},
                      EventCase{"MoveOutside", R"({"action":"move","x":1.5,"y":0})", false},
                      EventCase{"Mouse", R"({"action":"mouse","button":"left","state":"down"})", true},
                      EventCase{"MouseUnknownButton", R"({"action":"mouse","button":"side","state":"down"})", false},
                      EventCase{"Wheel", R"({"action":"wheel","delta":-120})", true},
                      EventCase{"WheelFloat", R"({"action":"wheel","delta":1.5})", false},
                      EventCase{"ThaiText", R"({"action":"text","text":"ก"})", true},
                      EventCase{"TwoCharacters", R"({"action":"text","text":"ab"})", false},
                      EventCase{"Key", R"({"action":"key","key":"Return","state":"up"})", true},
                      EventCase{"KeyWithoutState", R"({"action":"key","key":"Return"})", false},
                      EventCase{"Unknown", R"({"action":"scroll"})", false}),
    [](const auto& row_info) { return std::string(row_info.param.description); });

TEST_F(AgentTest, ASessionEndsAfterFifteenMinutesAndTheDesktopReleasesItsKeys) {
  grant();
  now_ += SESSION_SECONDS - 1;
  agent_.settle();
  EXPECT_TRUE(flag(agent_.description(), "remote_control_active"));
  now_ += 1;
  agent_.settle();
  EXPECT_FALSE(flag(agent_.description(), "remote_control_active"));
  EXPECT_EQ(desktop_.calls().back(), "session_ended()");
}

TEST_F(AgentTest, StopEndsTheSessionOnceAndOnlyWithItsToken) {
  const std::string token = grant();
  EXPECT_EQ(agent_.remote_stop(json(R"({"session_token":"other"})")).status, 403);
  Reply stopped = agent_.remote_stop(json(R"({"session_token":")" + token + "\"}"));
  EXPECT_EQ(message_of(stopped), "หยุดการควบคุมแล้ว");
  EXPECT_EQ(message_of(agent_.remote_stop(json(R"({"session_token":")" + token + "\"}"))), "ไม่มีการควบคุมอยู่");
  std::vector<std::string> calls = desktop_.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "session_ended()"), 1);
}

TEST_F(AgentTest, TheStudentsEndButtonEndsOnlyTheSessionItWasShownFor) {
  grant();
  std::function<void()> first_button = desktop_.student_ends;
  const std::string second = grant();
  first_button();
  EXPECT_TRUE(flag(agent_.description(), "remote_control_active"));
  desktop_.student_ends();
  EXPECT_FALSE(flag(agent_.description(), "remote_control_active"));
  EXPECT_EQ(agent_.remote_event(json(R"({"session_token":")" + second +
                                     R"(","monitor":0,"event":{"action":"wheel","delta":120}})"))
                .status,
            403);
}

TEST_F(AgentTest, AMonitorThatIsNotThereIsRefusedWithItsNumber) {
  Agent::Screen shot = agent_.screen(640, 50, 2);
  ASSERT_TRUE(shot.refusal);
  EXPECT_EQ(shot.refusal->status, 404);
  EXPECT_EQ(message_of(*shot.refusal), "ไม่มีจอภาพหมายเลข 2");
  shot = agent_.screen(640, 50, 1);
  EXPECT_FALSE(shot.refusal);
  EXPECT_EQ(shot.jpeg, desktop_.jpeg);
  EXPECT_EQ(desktop_.calls().back(), "capture(1,640,50)");
}

}  // namespace
}  // namespace agent
