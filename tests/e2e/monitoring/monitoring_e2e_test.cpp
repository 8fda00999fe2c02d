// The real console binary watching a simulated classroom of 24 computers in
// a private network namespace under Xvfb. What the teacher sees is read
// from the running console's own widgets over Tk's `send` (the display is
// the test's private Xvfb); what it sent is read from the simulator's
// request log; what it kept is read from classroom.json.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/app/classroom/classroom_model.h"
#include "console/app/classroom/discovery_cycle.h"
#include "console/storage/local_time.h"
#include "console/ui/interp.h"
#include "console_process.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_reader.h"
#include "support/test_ports.h"
#include "tools/agent_sim/launcher/sim_process.h"

namespace {

using namespace std::chrono_literals;
using e2e::ALLOW_SEND;
using e2e::CardView;
using e2e::Child;
using e2e::Clock;
using e2e::console_binary;
using e2e::ConsoleView;
using e2e::ConsoleWatcher;
using e2e::read_file;
using lan_protocol::Object;

constexpr const char* KEY = "monitoring e2e classroom key";
constexpr int COUNT = 24;
constexpr int CONTROL_PORT = deskmora::testing::test_port(952);
constexpr const char* UNRESPONSIVE = "● ไม่ตอบสนอง";


const CardView* card_of(const ConsoleView& view, const std::string& computer_name) {
  for (const CardView& card : view.cards) {
    if (card.meta.rfind(computer_name, 0) == 0) return &card;
  }
  return nullptr;
}

std::string string_member(const Object& o, const char* key) {
  const auto* v = o.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

// Its own directory, display and namespace, as every console process test.
class MonitoringTest : public e2e::ConsoleProcessTest {};

TEST_F(MonitoringTest, TwentyFourComputersGetPicturesAndSixThatStopAnsweringAreMarkedThenDropped) {
  const std::string hash = lan_protocol::hex_lower(lan_protocol::sha256(KEY));
  agent_sim::SimProcess sim({"--key-hash", hash, "--count", std::to_string(COUNT), "--base-address", "127.0.40.1",
                             "--discovery-port", "0", "--control-port", std::to_string(CONTROL_PORT)},
                            150);
  const std::string data_root = prepare_data(hash, sim.discovery_port());
  std::vector<Object> agents;
  for (const auto& a : sim.ready().find("agents")->as_array()) agents.push_back(a.as_object());
  ASSERT_EQ(agents.size(), static_cast<std::size_t>(COUNT));

  ConsoleWatcher watcher;
  const auto started = Clock::now();
  Child console({console_binary()}, data_root, (work_ / "console.err").string(), {ALLOW_SEND});
  ASSERT_GT(console.pid(), 0);
  watcher.watch(console.pid());

  // Within 10 s every card in view shows a picture. At the window's own
  // size 24 cards do not all fit: the console decodes no picture for a card
  // out of view, so those are checked by scrolling below.
  auto pictures_in_view = [](const ConsoleView& v) {
    return std::all_of(v.cards.begin(), v.cards.end(), [](const CardView& c) { return !c.in_view || c.picture; });
  };
  std::optional<ConsoleView> view;
  bool all_pictures = false;
  while (Clock::now() - started < 10s && !all_pictures) {
    std::this_thread::sleep_for(200ms);
    view = watcher.look();
    if (!view || view->cards.size() != agents.size()) continue;
    all_pictures = pictures_in_view(*view);
  }
  const double pictures_after = std::chrono::duration<double>(Clock::now() - started).count();
  ASSERT_TRUE(all_pictures) << "cards: " << (view ? view->cards.size() : 0) << "\n" << read_file(work_ / "console.err");
  ASSERT_TRUE(std::any_of(view->cards.begin(), view->cards.end(), [](const CardView& c) { return !c.in_view; }))
      << "every card fits the view: nothing below tests scrolling";
  // Scrolled through the grid, every card coming into view shows a picture
  // within a worker's round trip and a drain.
  std::set<std::string> shown;
  for (const char* fraction : {"0.25", "0.5", "0.75", "1", "0"}) {
    ASSERT_TRUE(watcher.scroll_to(fraction)) << fraction;
    const auto scrolled = Clock::now();
    bool ready = false;
    while (Clock::now() - scrolled < 1500ms && !ready) {
      std::this_thread::sleep_for(100ms);
      view = watcher.look();
      ready = view && pictures_in_view(*view);
    }
    ASSERT_TRUE(ready) << "scrolled to " << fraction;
    for (const CardView& c : view->cards) {
      if (c.in_view) shown.insert(c.meta);
    }
  }
  EXPECT_EQ(shown.size(), agents.size()) << "cards seen in view with a picture";
  for (const Object& agent : agents) {
    EXPECT_NE(card_of(*view, string_member(agent, "computer_name")), nullptr) << string_member(agent, "computer_name");
  }

  // What the console asked for: verified screen requests of 640 px at
  // quality 50 from the first monitor, one at a time per computer.
  std::map<std::string, std::vector<double>> screen_times;
  for (const Object& line : sim.log_entries()) {
    if (string_member(line, "kind") != "http") continue;
    const std::string target = string_member(line, "target");
    if (target.rfind("/api/screen", 0) != 0) continue;
    EXPECT_EQ(target, "/api/screen?width=640&quality=50&monitor=0");
    const auto* verified = line.find("verified");
    EXPECT_TRUE(verified != nullptr && verified->is_boolean() && verified->as_boolean()) << target;
    screen_times[string_member(line, "agent")].push_back(line.find("time")->as_real());
  }
  EXPECT_EQ(screen_times.size(), agents.size());
  for (const auto& [agent, times] : screen_times) {
    for (std::size_t i = 1; i < times.size(); ++i) {
      // Cycles are 2 s apart; two answers this close mean two requests in flight.
      EXPECT_GE(times[i] - times[i - 1], 0.5) << agent;
    }
  }

  // classroom.json lists every computer and today's attendance of the
  // logged-in students. The console records attendance at its first round
  // once its monotonic clock (this process's too) reads 30 s, since its last
  // record counts from 0: on a machine up for less than that, a few rounds
  // after the first.
  const std::filesystem::path classroom = std::filesystem::path(data_root) / "QuorvaneDeskmora" / "classroom.json";
  const double clock_reads = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
  const auto attendance_due =
      Clock::now() + std::chrono::duration<double>(std::max(0.0, deskmora::ATTENDANCE_INTERVAL_SECONDS - clock_reads)) +
      std::chrono::milliseconds(deskmora::DISCOVERY_INTERVAL_MS) + 2s;
  std::optional<Object> document;
  const lan_protocol::Value* today = nullptr;
  while (true) {
    document = lan_protocol::read_json_object(read_file(classroom));
    const auto* attendance = document ? document->find("attendance") : nullptr;
    today = attendance != nullptr && attendance->is_object()
                ? attendance->as_object().find(deskmora::date_text(deskmora::local_now()))
                : nullptr;
    if (today != nullptr || Clock::now() >= attendance_due) break;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(document.has_value());
  const auto* devices = document->find("devices");
  ASSERT_TRUE(devices != nullptr && devices->is_object());
  EXPECT_EQ(devices->as_object().size(), agents.size());
  ASSERT_TRUE(today != nullptr) << "no attendance for today";
  std::size_t logged_in = 0;
  for (const Object& agent : agents) {
    const auto* flag = agent.find("logged_in");
    if (flag != nullptr && flag->is_boolean() && flag->as_boolean()) ++logged_in;
  }
  ASSERT_GT(logged_in, 0u);
  std::size_t rows = today->is_object() ? today->as_object().size() : today->is_array() ? today->as_array().size() : 0;
  EXPECT_EQ(rows, logged_in);

  // Six computers stop answering.
  std::set<std::string> away;
  for (int i = COUNT - 6; i < COUNT; ++i) away.insert(string_member(agents[i], "computer_name"));
  ASSERT_TRUE(sim.control("away " + std::to_string(COUNT - 5) + "-" + std::to_string(COUNT)));
  const auto gone_at = Clock::now();
  std::optional<double> marked_after, dropped_after;
  bool others_kept_normal = true;
  while (Clock::now() - gone_at < 40s && !dropped_after) {
    std::this_thread::sleep_for(250ms);
    std::optional<ConsoleView> now_view = watcher.look();
    if (!now_view) continue;
    double elapsed = std::chrono::duration<double>(Clock::now() - gone_at).count();
    std::size_t marked = 0, present = 0;
    for (const Object& agent : agents) {
      const std::string name = string_member(agent, "computer_name");
      const CardView* card = card_of(*now_view, name);
      if (away.count(name) != 0) {
        if (card != nullptr) ++present;
        if (card != nullptr && card->status == UNRESPONSIVE) ++marked;
      } else if (card == nullptr || card->status == UNRESPONSIVE) {
        others_kept_normal = false;
      }
    }
    if (!marked_after && marked == away.size()) marked_after = elapsed;
    if (present == 0) {
      dropped_after = elapsed;
      EXPECT_EQ(now_view->summary.rfind("ออนไลน์ " + std::to_string(COUNT - 6) + " เครื่อง", 0), 0u) << now_view->summary;
    }
  }
  std::printf("all %d cards with a picture after %.1f s; six marked after %.1f s, gone after %.1f s\n", COUNT,
              pictures_after, marked_after.value_or(-1), dropped_after.value_or(-1));
  ASSERT_TRUE(marked_after.has_value()) << "the six cards were never all marked";
  // Marked only when more than 8 s stale: the last reply came at most one
  // discovery round (4 s) before they went away.
  EXPECT_GT(*marked_after, 8.0 - 4.0 - 1.0);
  EXPECT_LT(*marked_after, 8.0 + 2.0 + 2.5 + 3.0);
  ASSERT_TRUE(dropped_after.has_value()) << "the six cards never went";
  EXPECT_GT(*dropped_after, 25.0 - 4.0 - 1.0);
  EXPECT_LT(*dropped_after, 25.0 + 4.0 + 3.0);
  EXPECT_TRUE(others_kept_normal) << "a computer that kept answering lost its card or was marked";

  console.stop();
}

// Any client of the display could otherwise run Tcl inside the process that
// holds the classroom's signing key.
TEST_F(MonitoringTest, TheConsoleAnswersTkSendOnlyWhenTheTestsAllowIt) {
  struct Case {
    const char* description;
    std::vector<std::string> env;
    bool answers;
  };
  const Case cases[] = {
      {"variable unset", {}, false},
      {"variable set to another value", {"DESKMORA_TEST_ALLOW_SEND=yes"}, false},
      {"variable set to 1", {ALLOW_SEND}, true},
  };
  ConsoleWatcher watcher;
  ASSERT_TRUE(watcher.has_xdotool()) << "needs xdotool to see the console's window without send";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    // No access key: the console asks for one and discovers nothing.
    const std::filesystem::path data = work_ / c.description;
    std::filesystem::create_directories(data);
    Child console({console_binary()}, data.string(), (work_ / "console.err").string(), c.env);
    ASSERT_GT(console.pid(), 0);
    const auto started = Clock::now();
    bool mapped = false;
    while (!mapped && Clock::now() - started < 15s) {
      std::this_thread::sleep_for(100ms);
      mapped = watcher.main_window_mapped(console.pid());
    }
    ASSERT_TRUE(mapped) << "the console's window never appeared\n" << read_file(work_ / "console.err");
    // A slow start (a sanitizer's build) may map the window before the
    // console answers: an answer is waited for, a refusal checked for as
    // long.
    bool answered = false;
    for (const auto asked = Clock::now(); !answered && Clock::now() - asked < 3s;) {
      answered = !watcher.app_answering_as(console.pid()).empty();
      if (!answered) std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(answered, c.answers);
    console.stop();
  }
}

TEST_F(MonitoringTest, ADataDirectoryThatCannotBeMadeEndsTheConsoleWithTheSystemsMessage) {
  // A file where a parent directory must be: no classroom records are
  // possible, so the console refuses to open its window.
  std::ofstream(work_ / "blocker") << "a file";
  Child console({console_binary()}, (work_ / "blocker" / "data").string(), (work_ / "console.err").string());
  EXPECT_EQ(console.wait_exit(15s), 1);
  EXPECT_NE(read_file(work_ / "console.err").find("Not a directory"), std::string::npos)
      << read_file(work_ / "console.err");
}

}  // namespace
