// Remote assistance against a simulated agent: the capability check, the
// request and the student's answers, one request per view, requests that
// wait without holding the workers, stopping (never behind waiting input),
// closing, and the sessions the console releases itself (a grant after its
// request was given up or its window closed, a grant replaced by another,
// every session held when the console closes).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "console/app/live_view/remote_input.h"
#include "console/network/agent_client.h"
#include "live_view_fixture.h"

namespace deskmora::testing {
namespace {

struct Entry {
  std::string action, result, details;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << e.action << "/" << e.result << "/" << e.details;
}

class RemoteControlTest : public LiveViewTest {
 protected:
  // The activity log, oldest first, for the live views' actions.
  std::vector<Entry> entries() const {
    std::vector<Entry> out;
    for (const Object& e : audit()) out.insert(out.begin(), {text_of(e, "action"), text_of(e, "result"), text_of(e, "details")});
    return out;
  }

  // The session tokens of the stop requests each agent got.
  std::vector<std::string> stops(const std::string& agent = {}) const {
    std::vector<std::string> out;
    for (const Received& r : received("/api/remote/stop")) {
      if (agent.empty() || r.agent == agent) out.push_back(text_of(r.body, "session_token"));
    }
    return out;
  }

  // Control requests the agent holds while its student decides.
  std::int64_t requests_waiting(const DeviceRecord& record) {
    const Object status = fetch_status(record, context->config().access_key_hash);
    const auto* waiting = status.find("remote_requests_waiting");
    return waiting != nullptr && waiting->is_integer() ? waiting->as_integer().to_int64().value_or(-1) : -1;
  }

  bool agent_in_session(const DeviceRecord& record) {
    const Object status = fetch_status(record, context->config().access_key_hash);
    const auto* active = status.find("remote_control_active");
    return active != nullptr && active->is_boolean() && active->as_boolean();
  }
};

TEST_F(RemoteControlTest, TheStudentsAnswersAsTheTeacherSeesThemAndTheLogKeepsThem) {
  start_sim(1);
  const struct {
    const char* consent;
    const char* status;
    Entry entry;
    const char* box;  // empty: none
    bool controlling;
  } rows[] = {
      {"grant", STATUS_CONTROLLING, {"remote_control", "approved", "เริ่มควบคุมไม่เกิน 15 นาที"}, "", true},
      {"deny", STATUS_DENIED, {"remote_request", "denied", "นักเรียนไม่อนุญาตให้ควบคุมเครื่อง"},
       "warning: นักเรียนไม่อนุญาตให้ควบคุมเครื่อง", false},
      {"no-token", STATUS_DENIED, {"remote_request", "denied", ""}, "warning: ไม่ได้รับอนุญาต", false},
      {"wait:0.3", STATUS_CONTROLLING, {"remote_control", "approved", "เริ่มควบคุมไม่เกิน 15 นาที"}, "", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.consent);
    ASSERT_TRUE(sim->control(std::string("consent 1 ") + row.consent));
    LiveView& view = open(records[0]);
    const std::size_t logged = entries().size();
    BoxDismisser boxes(*interp, view.window().path());
    view.request_control();
    EXPECT_EQ(view.remote_status_var.get(), STATUS_WAITING);
    const std::size_t expected_boxes = row.box[0] != '\0' ? 1 : 0;
    ASSERT_TRUE(wait_for([&] { return entries().size() == logged + 1 && boxes.seen().size() == expected_boxes; }));
    EXPECT_EQ(view.remote_status_var.get(), row.status);
    EXPECT_EQ(entries().back(), row.entry);
    EXPECT_EQ(!view.remote_token().empty(), row.controlling);
    if (expected_boxes == 1) {
      EXPECT_EQ(boxes.seen()[0], row.box);
      EXPECT_EQ(boxes.titles()[0], "ช่วยเหลือระยะไกล");
    } else {
      EXPECT_EQ(tk({"focus", "-lastfor", view.window().path()}), view.image_label().path());
    }
    view.close();
  }
  // Every request named the console, and the log names the computer.
  for (const Received& request : received("/api/remote/request")) {
    EXPECT_EQ(lan_protocol::write_compact(request.body), R"({"teacher_label":"Deskmora v1.0.4"})");
  }
  const Object newest = audit().front();
  const auto& devices = newest.find("devices")->as_array();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(text_of(devices[0].as_object(), "computer_name"), "LAB-PC01");
}

TEST_F(RemoteControlTest, AnUnreachableAgentIsADenialWithItsError) {
  start_sim(1);
  DeviceRecord gone = records[0];
  gone.address = "127.0.99.250";  // nothing listens there
  LiveView& view = open(gone);
  BoxDismisser boxes(*interp, view.window().path());
  view.request_control();
  ASSERT_TRUE(wait_for([&] { return boxes.seen().size() == 1 && !entries().empty(); }));
  EXPECT_EQ(view.remote_status_var.get(), STATUS_DENIED);
  const Entry entry = entries().back();
  EXPECT_EQ(entry.action + "/" + entry.result, "remote_request/denied");
  // The log file keeps the system's words; the teacher reads Thai.
  EXPECT_EQ(entry.details, "เชื่อมต่อ LAB-PC01 ไม่สำเร็จ: Connection refused");
  EXPECT_EQ(boxes.seen()[0],
            "warning: เชื่อมต่อ LAB-PC01 ไม่สำเร็จ: เครื่องปฏิเสธการเชื่อมต่อ (โปรแกรมฝั่งนักเรียนอาจไม่ได้เปิดอยู่)");
}

TEST_F(RemoteControlTest, AnAgentWithoutTheCapabilityIsRefusedHere) {
  start_sim(1);
  DeviceRecord legacy = records[0];
  std::erase(legacy.capabilities, "remote_assistance");
  LiveView& view = open(legacy);
  BoxDismisser boxes(*interp, view.window().path());
  view.request_control();
  ASSERT_EQ(boxes.seen(), std::vector<std::string>{
                              "warning: Student Agent เครื่องนี้ยังไม่รองรับ กรุณาอัปเดตโปรแกรมนักเรียนเป็นรุ่นใหม่"});
  EXPECT_EQ(boxes.titles()[0], "ช่วยเหลือระยะไกล");
  EXPECT_EQ(view.remote_status_var.get(), STATUS_VIEW_ONLY);
  EXPECT_TRUE(received("/api/remote/request").empty());
  EXPECT_TRUE(entries().empty());
}

TEST_F(RemoteControlTest, AskingAgainWhileControllingSendsNothing) {
  start_sim(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(take_control(view));
  tk({"focus", "-force", view.request_button().path()});
  view.request_button().call({"invoke"});
  EXPECT_EQ(view.remote_status_var.get(), STATUS_ALREADY_CONTROLLING);
  EXPECT_EQ(tk({"focus", "-lastfor", view.window().path()}), view.image_label().path());
  EXPECT_EQ(received("/api/remote/request").size(), 1u);
}

TEST_F(RemoteControlTest, StoppingWithoutControlOnlyChangesTheStatus) {
  start_sim(1);
  LiveView& view = open(records[0]);
  view.remote_status_var.set(STATUS_DENIED);
  view.stop_button().call({"invoke"});
  EXPECT_EQ(view.remote_status_var.get(), STATUS_VIEW_ONLY);
  view.close();
  ASSERT_TRUE(wait_for([&] { return views->views().empty(); }));
  EXPECT_TRUE(received("/api/remote/stop").empty());
  EXPECT_TRUE(entries().empty());
}

TEST_F(RemoteControlTest, TheStopButtonAndClosingReleaseTheSession) {
  start_sim(1);
  const struct {
    const char* what;
    bool close;
  } rows[] = {{"the stop button", false}, {"closing the window", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    LiveView& view = open(records[0]);
    ASSERT_TRUE(take_control(view));
    const std::string token = view.remote_token();
    ASSERT_TRUE(agent_in_session(records[0]));
    if (row.close) {
      view.close();
      // Written before the window went.
      EXPECT_EQ(entries().back(), (Entry{"remote_control", "stopped", "ครูหยุดการควบคุม"}));
      EXPECT_EQ(view.window().exists(), false);
    } else {
      view.stop_button().call({"invoke"});
      EXPECT_EQ(entries().back(), (Entry{"remote_control", "stopped", "ครูหยุดการควบคุม"}));
      EXPECT_EQ(view.remote_status_var.get(), STATUS_VIEW_ONLY);
      EXPECT_TRUE(view.remote_token().empty());
      // Nothing goes to the agent any more.
      view.send_input(wheel_event(120));
    }
    ASSERT_TRUE(wait_for([&] { return !stops().empty() && stops().back() == token; }));
    EXPECT_FALSE(agent_in_session(records[0]));
    EXPECT_TRUE(received("/api/remote/event").empty());
    if (!row.close) view.close();
  }
}

TEST_F(RemoteControlTest, ADenialWhileControllingKeepsTheSession) {
  start_sim(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(take_control(view));
  const std::string token = view.remote_token();
  BoxDismisser boxes(*interp, view.window().path());
  view.apply_remote_permission({false, "นักเรียนไม่อนุญาตให้ควบคุมเครื่อง"});
  ASSERT_EQ(boxes.seen(), std::vector<std::string>{"warning: นักเรียนไม่อนุญาตให้ควบคุมเครื่อง"});
  EXPECT_EQ(view.remote_status_var.get(), STATUS_DENIED);
  EXPECT_EQ(view.remote_token(), token);
  EXPECT_EQ(entries().back(), (Entry{"remote_request", "denied", "นักเรียนไม่อนุญาตให้ควบคุมเครื่อง"}));
  view.send_input(wheel_event(-120));
  ASSERT_TRUE(wait_for([&] { return events_received().size() == 1; }));
  EXPECT_EQ(events_received()[0], R"({"action":"wheel","delta":-120})");
}

// A second grant that simply replaced the first would leave the first
// session open on the student's computer with no one holding it.
TEST_F(RemoteControlTest, AGrantThatReplacesAHeldOneReleasesIt) {
  start_sim(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(take_control(view));
  const std::string first = view.remote_token();
  view.apply_remote_permission({true, "a newer session"});
  EXPECT_EQ(entries(), (std::vector<Entry>{{"remote_control", "approved", "เริ่มควบคุมไม่เกิน 15 นาที"},
                                           {"remote_control", "approved", "เริ่มควบคุมไม่เกิน 15 นาที"},
                                           {"remote_control", "stopped", REPLACED_DETAILS}}));
  ASSERT_TRUE(wait_for([&] { return stops().size() == 1; }));
  EXPECT_EQ(stops()[0], first);
  EXPECT_FALSE(agent_in_session(records[0]));
  EXPECT_EQ(view.remote_token(), "a newer session");
  EXPECT_EQ(view.remote_status_var.get(), STATUS_CONTROLLING);
}

// Nothing but a status line in the options row told the teacher that the
// keys and the pointer went to the student, and nothing at all in full
// screen; the request button said nothing of the seconds left.
TEST_F(RemoteControlTest, ControllingIsShownUnmistakablyAlsoInFullScreen) {
  start_sim(1, "wait:1");
  LiveView& view = open(records[0]);
  ASSERT_TRUE(first_picture(view));
  BoxDismisser boxes(*interp, view.window().path());
  const auto button_text = [&] { return ui::to_utf8(view.request_button().call({"cget", "-text"}).get()); };
  EXPECT_EQ(button_text(), "ขอควบคุม");
  EXPECT_FALSE(mapped(view.control_bar()));
  view.request_button().call({"invoke"});
  EXPECT_EQ(view.control_state(), ControlState::waiting);
  EXPECT_EQ(button_text(), "รอนักเรียน 50 วิ • ยกเลิกคำขอ");
  EXPECT_EQ(view.request_button().cget("-bg"), REQUEST_WAITING);
  // The seconds go down with the clock, once a second.
  now += 3.4;
  timers.advance(1000ms);
  EXPECT_EQ(button_text(), "รอนักเรียน 47 วิ • ยกเลิกคำขอ");
  EXPECT_FALSE(mapped(view.control_bar()));

  ASSERT_TRUE(wait_for([&] { return !view.remote_token().empty(); }));
  EXPECT_EQ(view.control_state(), ControlState::controlling);
  EXPECT_EQ(button_text(), "กำลังควบคุม");
  EXPECT_TRUE(mapped(view.control_bar()));
  EXPECT_EQ(ui::to_utf8(interp->call({view.control_bar().path() + ".text", "cget", "-text"}).get()),
            "กำลังควบคุม " + records[0].computer_name);
  EXPECT_EQ(view.window().cget("-bg"), CONTROL_BAR) << "the frame round the picture";
  // Directly above the picture, whole.
  const int bar_bottom = std::stoi(view.control_bar().winfo("y")) + std::stoi(view.control_bar().winfo("height"));
  EXPECT_LE(bar_bottom, std::stoi(view.image_label().winfo("y")));
  EXPECT_GE(std::stoi(view.control_stop_button().winfo("width")),
            std::stoi(view.control_stop_button().winfo("reqwidth")));
  screenshot_if_asked(view, "live-view-controlling");
  // The countdown ended with the request.
  timers.advance(1000ms);
  EXPECT_EQ(button_text(), "กำลังควบคุม");

  // Full screen keeps the bar at the top and its stop button in reach; the
  // exit button sits below the bar.
  view.toggle_fullscreen();
  ManualTimers::serve_tk();
  tk({"update"});
  EXPECT_FALSE(mapped(view.header()));
  EXPECT_TRUE(mapped(view.control_bar()));
  EXPECT_TRUE(mapped(view.control_stop_button()));
  EXPECT_EQ(view.control_bar().winfo("y"), "0");
  EXPECT_GE(std::stoi(view.fullscreen_exit_button().winfo("y")), std::stoi(view.control_bar().winfo("height")));
  screenshot_if_asked(view, "live-view-controlling-fullscreen");
  view.control_stop_button().call({"invoke"});
  ASSERT_TRUE(wait_for([&] { return stops().size() == 1; }));
  EXPECT_EQ(view.control_state(), ControlState::idle);
  EXPECT_FALSE(mapped(view.control_bar()));
  EXPECT_EQ(button_text(), "ขอควบคุม");
  EXPECT_EQ(view.window().cget("-bg"), BG);
  tk({"update"});
  EXPECT_EQ(view.fullscreen_exit_button().winfo("y"), "18");
  EXPECT_EQ(entries(), (std::vector<Entry>{{"remote_control", "approved", "เริ่มควบคุมไม่เกิน 15 นาที"},
                                           {"remote_control", "stopped", "ครูหยุดการควบคุม"}}));
}

// Every press sending a request of its own let one view hold as many
// requests as it was pressed, each waiting up to 50 s for the student.
TEST_F(RemoteControlTest, PressingAgainWhileTheStudentDecidesGivesTheRequestUp) {
  start_sim(1, "wait:1");
  LiveView& view = open(records[0]);
  BoxDismisser boxes(*interp, view.window().path());
  view.request_button().call({"invoke"});
  EXPECT_TRUE(view.request_waiting());
  EXPECT_EQ(view.remote_status_var.get(), STATUS_WAITING);
  EXPECT_EQ(ui::to_utf8(view.request_button().call({"cget", "-text"}).get()), "รอนักเรียน 50 วิ • ยกเลิกคำขอ");
  ASSERT_TRUE(wait_for([&] { return requests_waiting(records[0]) == 1; }));
  screenshot_if_asked(view, "live-view-request-waiting");
  view.request_button().call({"invoke"});
  EXPECT_FALSE(view.request_waiting());
  EXPECT_EQ(view.remote_status_var.get(), STATUS_VIEW_ONLY);
  EXPECT_EQ(ui::to_utf8(view.request_button().call({"cget", "-text"}).get()), "ขอควบคุม");
  // The student grants it all the same: that session is ended at once, and
  // the view goes on showing the screen only.
  ASSERT_TRUE(wait_for([&] { return stops().size() == 1 && !entries().empty(); }));
  EXPECT_EQ(entries(), (std::vector<Entry>{{"remote_control", "stopped", WITHDRAWN_GRANT_DETAILS}}));
  EXPECT_EQ(received("/api/remote/request").size(), 1u);
  EXPECT_FALSE(agent_in_session(records[0]));
  EXPECT_TRUE(view.remote_token().empty());
  EXPECT_EQ(view.remote_status_var.get(), STATUS_VIEW_ONLY);
  EXPECT_TRUE(boxes.seen().empty());
  // Asked again, the student's answer is the teacher's.
  ASSERT_TRUE(take_control(view));
  EXPECT_EQ(ui::to_utf8(view.request_button().call({"cget", "-text"}).get()), "กำลังควบคุม");
  EXPECT_EQ(entries().back(), (Entry{"remote_control", "approved", "เริ่มควบคุมไม่เกิน 15 นาที"}));
}

// Control requests held the console's ten workers while the students
// decided: no discovery, no command, and no picture for up to 50 s.
TEST_F(RemoteControlTest, TenRequestsAwaitingTheirStudentsLeaveTheWorkersFree) {
  start_sim(10, "wait:30");
  std::vector<LiveView*> waiting;
  for (const DeviceRecord& record : records) {
    LiveView& view = open(record);
    view.request_control();
    waiting.push_back(&view);
  }
  std::atomic<bool> ran{false};
  ASSERT_TRUE(workers->submit([&ran] { ran = true; }));
  EXPECT_TRUE(wait_for([&] { return ran.load(); }, 3000ms)) << "a worker's task waited behind the requests";
  // Every view's pictures keep coming meanwhile.
  timers.advance(50ms);
  EXPECT_TRUE(wait_for(
      [&] {
        return std::all_of(waiting.begin(), waiting.end(), [](LiveView* view) {
          return !view->loading() && view->picture().showing();
        });
      },
      5000ms));
  for (LiveView* view : waiting) EXPECT_EQ(view->remote_status_var.get(), STATUS_WAITING);
}

// A grant that comes after its window closed, if ignored, would leave the
// student's computer under a session nobody holds.
TEST_F(RemoteControlTest, AGrantAfterTheWindowClosedIsReleased) {
  start_sim(1, "wait:1");
  LiveView& view = open(records[0]);
  view.request_control();
  ASSERT_TRUE(wait_for([&] { return requests_waiting(records[0]) == 1; }));
  view.close();
  ASSERT_TRUE(wait_for([&] { return stops().size() == 1 && !entries().empty(); }));
  EXPECT_FALSE(agent_in_session(records[0]));
  EXPECT_EQ(entries(), (std::vector<Entry>{{"remote_control", "stopped", LATE_GRANT_DETAILS}}));
}

// The main window must not go without a word to the agents whose sessions
// its live views hold.
TEST_F(RemoteControlTest, ClosingTheConsoleReleasesEverySession) {
  start_sim(3);
  LiveView& first = open(records[0]);
  LiveView& second = open(records[1]);
  LiveView& watching = open(records[1]);
  ASSERT_TRUE(take_control(first));
  ASSERT_TRUE(take_control(second));
  const std::string first_token = first.remote_token(), second_token = second.remote_token();
  // A third still waits for its student when the console closes.
  ASSERT_TRUE(sim->control("consent 3 wait:30"));
  LiveView& waiting = open(records[2]);
  waiting.request_control();
  (void)watching;
  views->close_all();
  EXPECT_EQ(views->count(), 0u);
  EXPECT_TRUE(views->views().empty());
  EXPECT_EQ(stops(records[0].address), std::vector<std::string>{first_token});
  EXPECT_EQ(stops(records[1].address), std::vector<std::string>{second_token});
  EXPECT_EQ(entries(), (std::vector<Entry>{{"remote_control", "approved", "เริ่มควบคุมไม่เกิน 15 นาที"},
                                           {"remote_control", "approved", "เริ่มควบคุมไม่เกิน 15 นาที"},
                                           {"remote_control", "stopped", "ครูหยุดการควบคุม"},
                                           {"remote_control", "stopped", "ครูหยุดการควบคุม"}}));
  EXPECT_FALSE(agent_in_session(records[0]));
  EXPECT_FALSE(agent_in_session(records[1]));
  // The request still awaiting its student was cut: nothing holds the
  // console up till the student answers.
  const auto began = std::chrono::steady_clock::now();
  views.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
  EXPECT_TRUE(stops(records[2].address).empty());
}

// The main window's root destroyed from outside takes the live views'
// windows first; the console's closing still ends their sessions.
TEST_F(RemoteControlTest, AViewWhoseWindowWentFirstIsReleasedWhenTheConsoleCloses) {
  start_sim(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(take_control(view));
  const std::string token = view.remote_token();
  view.window().destroy();
  EXPECT_TRUE(view.closed());
  EXPECT_TRUE(stops().empty());
  views->close_all();
  EXPECT_EQ(stops(), std::vector<std::string>{token});
  EXPECT_EQ(entries().back(), (Entry{"remote_control", "stopped", "ครูหยุดการควบคุม"}));
  EXPECT_FALSE(agent_in_session(records[0]));
}

// The stop queued behind the input still waiting for a slow agent: closing
// the view left it twenty seconds late, closing the console dropped it with
// that input, though "ครูหยุดการควบคุม" was in the log either way.
TEST_F(RemoteControlTest, AStopGoesAheadOfTheInputStillWaitingAndIsNeverDropped) {
  start_sim(1);
  const struct {
    const char* what;
    bool console;
  } rows[] = {{"closing the view", false}, {"closing the console", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(sim->control("misbehave 1 none"));
    LiveView& view = open(records[0]);
    ASSERT_TRUE(take_control(view));
    const std::string token = view.remote_token();
    // Each event now takes the agent a second.
    ASSERT_TRUE(sim->control("misbehave 1 sluggish-events"));
    for (int i = 0; i < 20; ++i) {
      const std::string character(1, static_cast<char>('a' + i));
      view.remote_key_down({view.image_label().path(), character, character, 0});
    }
    const std::size_t stopped_before = stops().size();
    view.stop_button().call({"invoke"});
    EXPECT_EQ(entries().back(), (Entry{"remote_control", "stopped", "ครูหยุดการควบคุม"}));
    if (row.console) {
      views->close_all();
    } else {
      view.close();
    }
    ASSERT_TRUE(wait_for([&] { return stops().size() == stopped_before + 1 && stops().back() == token; }, 3000ms));
    EXPECT_FALSE(agent_in_session(records[0]));
  }
  // What still waited when the session ended was dropped: the agent got at
  // most the event under way at each stop.
  views.reset();
  EXPECT_LE(events_received().size(), 2 * std::size(rows));
}

TEST_F(RemoteControlTest, ClosingTheConsoleWaitsNoLongerThanASecondForASlowAgent) {
  start_sim(1);
  LiveView& view = open(records[0]);
  ASSERT_TRUE(take_control(view));
  // The agent now waits 6 s before it answers anything.
  ASSERT_TRUE(sim->control("misbehave 1 stall"));
  const auto began = std::chrono::steady_clock::now();
  views->close_all();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
  EXPECT_EQ(entries().back(), (Entry{"remote_control", "stopped", "ครูหยุดการควบคุม"}));
  EXPECT_EQ(views->count(), 0u);
}

}  // namespace
}  // namespace deskmora::testing
