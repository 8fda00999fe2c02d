// Remote assistance's rules without a window, a simulator or a network:
// fake agents answer the control requests, the test drains the event bus as
// the UI thread would, and reads what was asked of the agents and what the
// activity log got.
#include "console/app/live_view/remote_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/concurrency/shutdown_signal.h"
#include "support/classroom_fakes.h"

namespace deskmora::testing {
namespace {

using namespace std::chrono_literals;

struct Entry {
  std::string action, result, details;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
  return out << entry.action << "/" << entry.result << "/" << entry.details;
}

DeviceRecord assisted_device() {
  DeviceRecord device = make_device(1, 100.0);
  device.capabilities = {"screen", "remote_assistance"};
  return device;
}

class RemoteSessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    network.release_all();
    session.reset();
  }

  std::unique_ptr<RemoteSession> make_session(DeviceRecord device = assisted_device()) {
    RemoteSession::Listener listener;
    listener.waiting_changed = [this] { told.push_back("waiting_changed"); };
    listener.denied = [this](const RemotePermission& permission) { told.push_back("denied:" + permission.text); };
    listener.granted = [this] { told.push_back("granted"); };
    listener.session_ended = [this] { told.push_back("session_ended"); };
    return std::make_unique<RemoteSession>(
        std::move(device), events, shared, [] { return std::string(TEST_KEY_HASH); },
        [this](LogAction action, std::string_view result, std::string_view details) {
          entries.push_back({std::string(log_action_name(action)), std::string(result), std::string(details)});
        },
        std::move(listener));
  }

  // Drains the bus as the UI thread would until `done` holds (the workers
  // answer on their own time, so this waits for them on the wall clock).
  bool drain_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      events.drain();
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  // The tokens the agents were asked to stop, once every stop has ended.
  std::vector<std::string> stops() {
    EXPECT_TRUE(shared.releases.wait_until(std::chrono::steady_clock::now() + 5s));
    std::vector<std::string> tokens;
    for (const RemoteRequest& request : network.remote_requests("stop")) tokens.push_back(request.token);
    return tokens;
  }
  std::size_t asked() const { return network.remote_requests("request").size(); }

  bool take_control() {
    return session->request() == RemoteSession::Request::sent && drain_until([&] { return session->controlling(); });
  }

  FakeNetwork network;
  ShutdownSignal closing;
  UiEventBus events{closing};
  LiveViewShared shared{network};
  std::vector<Entry> entries;
  std::vector<std::string> told;
  std::unique_ptr<RemoteSession> session = make_session();
};

TEST_F(RemoteSessionTest, AGrantGivesControlAndStoppingReleasesIt) {
  ASSERT_EQ(session->request(), RemoteSession::Request::sent);
  EXPECT_TRUE(session->waiting());
  ASSERT_TRUE(drain_until([&] { return session->controlling(); }));
  EXPECT_FALSE(session->waiting());
  EXPECT_EQ(session->token(), "token-1");
  ASSERT_EQ(asked(), 1u);
  EXPECT_EQ(network.remote_requests("request")[0].teacher_label.rfind("Deskmora v", 0), 0u);
  // Asking again while controlling sends nothing.
  EXPECT_EQ(session->request(), RemoteSession::Request::already_controlling);
  EXPECT_EQ(asked(), 1u);
  EXPECT_TRUE(session->stop());
  EXPECT_FALSE(session->controlling());
  EXPECT_FALSE(session->stop());
  EXPECT_EQ(stops(), std::vector<std::string>{"token-1"});
  EXPECT_EQ(entries, (std::vector<Entry>{{"remote_control", "approved", APPROVED_DETAILS},
                                         {"remote_control", "stopped", STOPPED_DETAILS}}));
  EXPECT_EQ(told, (std::vector<std::string>{"waiting_changed", "waiting_changed", "granted", "session_ended"}));
}

TEST_F(RemoteSessionTest, ARefusalOrAnUnreachableAgentIsADenialInTheLog) {
  const struct {
    const char* description;
    CommandAnswer answer;
    std::string text;
  } cases[] = {
      {"the student refuses", {{{"ok", true}, {"session_token", false}}, std::nullopt}, ""},
      {"the agent is unreachable", {{}, std::string("ไม่สามารถเชื่อมต่อ PC-1")}, "ไม่สามารถเชื่อมต่อ PC-1"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.description);
    entries.clear();
    told.clear();
    network.set_remote_answer(row.answer);
    ASSERT_EQ(session->request(), RemoteSession::Request::sent);
    ASSERT_TRUE(drain_until([&] { return !session->waiting(); }));
    EXPECT_FALSE(session->controlling());
    EXPECT_EQ(entries, (std::vector<Entry>{{"remote_request", "denied", row.text}}));
    EXPECT_EQ(told.back(), "denied:" + row.text);
  }
  EXPECT_TRUE(stops().empty());
}

TEST_F(RemoteSessionTest, AnAgentWithoutTheCapabilityIsNeverAsked) {
  session = make_session(make_device(2, 100.0));
  EXPECT_EQ(session->request(), RemoteSession::Request::unsupported);
  EXPECT_FALSE(session->waiting());
  EXPECT_EQ(asked(), 0u);
}

// A grant that comes for a request given up, or for a window that has
// closed, would otherwise leave the student's computer under a session
// nobody holds.
TEST_F(RemoteSessionTest, AGrantNobodyWantsAnyMoreIsReleasedAtOnce) {
  const struct {
    const char* description;
    std::function<void(RemoteSession&)> meanwhile;
    const char* details;
  } cases[] = {
      {"the teacher gave the request up",
       [](RemoteSession& s) { EXPECT_EQ(s.request(), RemoteSession::Request::withdrawn); }, WITHDRAWN_GRANT_DETAILS},
      {"the window closed", [](RemoteSession& s) { s.close(); }, LATE_GRANT_DETAILS},
  };
  int round = 0;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.description);
    ++round;
    session = make_session();
    entries.clear();
    network.hold_remote_requests(true);
    ASSERT_EQ(session->request(), RemoteSession::Request::sent);
    ASSERT_TRUE(drain_until([&] { return asked() == static_cast<std::size_t>(round); }));
    row.meanwhile(*session);
    EXPECT_FALSE(session->waiting());
    network.hold_remote_requests(false);
    ASSERT_TRUE(drain_until([&] { return !entries.empty(); }));
    EXPECT_FALSE(session->controlling());
    EXPECT_EQ(entries, (std::vector<Entry>{{"remote_control", "stopped", row.details}}));
    EXPECT_EQ(stops().size(), static_cast<std::size_t>(round));
    EXPECT_EQ(stops().back(), "token-" + std::to_string(round));
  }
}

TEST_F(RemoteSessionTest, AGrantThatReplacesAHeldOneReleasesIt) {
  ASSERT_TRUE(take_control());
  told.clear();
  session->apply({true, "a newer session"});
  EXPECT_EQ(session->token(), "a newer session");
  EXPECT_EQ(told, (std::vector<std::string>{"granted", "session_ended"}));
  EXPECT_EQ(stops(), std::vector<std::string>{"token-1"});
  EXPECT_EQ(entries.back(), (Entry{"remote_control", "stopped", REPLACED_DETAILS}));
  // A denial while controlling keeps the session.
  session->apply({false, "ไม่อนุญาต"});
  EXPECT_EQ(session->token(), "a newer session");
}

TEST_F(RemoteSessionTest, ClosingTheConsoleReleasesTheHeldTokenWithItsEntry) {
  ASSERT_TRUE(take_control());
  // The window went first (with the main window's): the token is kept for this.
  session->window_gone();
  EXPECT_TRUE(stops().empty());
  session->release_for_console_close(1.0);
  EXPECT_FALSE(session->controlling());
  EXPECT_EQ(stops(), std::vector<std::string>{"token-1"});
  EXPECT_EQ(entries.back(), (Entry{"remote_control", "stopped", STOPPED_DETAILS}));
}

}  // namespace
}  // namespace deskmora::testing
