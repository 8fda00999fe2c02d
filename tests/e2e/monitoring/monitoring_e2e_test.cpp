// The real console binary watching a simulated classroom of 24 computers in
// a private network namespace under Xvfb. What the teacher sees is read
// from the running console's own widgets over Tk's `send` (the display is
// the test's private Xvfb); what it sent is read from the simulator's
// request log; what it kept is read from classroom.json.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_reader.h"
#include "tools/agent_sim/launcher/sim_process.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lan_protocol::Object;

constexpr const char* KEY = "monitoring e2e classroom key";
constexpr int COUNT = 24;
constexpr int CONTROL_PORT = 47952;
constexpr const char* UNRESPONSIVE = "● ไม่ตอบสนอง";


std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string console_binary() { return std::string(DESKMORA_BUILD_DIR) + "/deskmora"; }

constexpr const char* ALLOW_SEND = "DESKMORA_TEST_ALLOW_SEND=1";

// A child process with LOCALAPPDATA set, PROGRAMDATA and
// DESKMORA_TEST_ALLOW_SEND unset, then `extra_env`; the rest of the
// environment (DISPLAY) as ours.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& local_app_data, const std::string& stderr_path,
        const std::vector<std::string>& extra_env = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      if (entry.rfind("LOCALAPPDATA=", 0) == 0 || entry.rfind("PROGRAMDATA=", 0) == 0 ||
          entry.rfind("DESKMORA_TEST_ALLOW_SEND=", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("LOCALAPPDATA=" + local_app_data);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { stop(); }
  pid_t pid() const { return pid_; }
  // Waits for the exit status, at most `timeout`; -1 when it did not end.
  int wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (pid_ > 0 && Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (wait_exit(3s) == -1 && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

struct CardView {
  std::string meta;    // "LAB-PC01 • ..." names the computer
  std::string status;  // the status line
  bool picture = false;
  bool in_view = false;  // some of it lies in the scrolled view
};

struct ConsoleView {
  std::string summary;
  std::vector<CardView> cards;
};

// Reads the console's summary line and cards through Tk's send. Its own
// interpreter keeps send only because the fixture allows it.
class ConsoleWatcher {
 public:
  ConsoleWatcher() : interp_(deskmora::ui::Interp::create_tk("DeskmoraE2E")) {
    interp_->call({"wm", "withdraw", "."});
  }

  // The console to read: the process `pid`, among whatever else runs on
  // the display.
  void watch(pid_t pid) {
    console_pid_ = pid;
    app_.clear();
  }

  // The name of the application on the display that answers send as the
  // process `pid`; empty when none does.
  std::string app_answering_as(pid_t pid) {
    deskmora::ui::TclObj interps = interp_->call({"winfo", "interps"});
    int count = std::stoi(text({"llength", interps}));
    for (int i = 0; i < count; ++i) {
      std::string name = text({"lindex", interps, i});
      try {
        if (text({"send", name, "pid"}) == std::to_string(pid)) return name;
      } catch (const std::exception&) {
        // gone meanwhile, or not a Tk application that answers
      }
    }
    return {};
  }

  bool has_xdotool() { return !text({"auto_execok", "xdotool"}).empty(); }

  // Whether `pid` has mapped its main window (seen through xdotool, which
  // needs no send).
  bool main_window_mapped(pid_t pid) {
    return interp_->try_call({"exec", "xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name",
                              "^Quorvane Deskmora"});
  }

  // Scrolls the console's card view, as its scroll bar does.
  bool scroll_to(const char* fraction) {
    if (app_.empty() && !find_app()) return false;
    return interp_->try_call({"send", app_, deskmora::ui::TclObj::list({".cards.view", "yview", "moveto", fraction})});
  }

  std::optional<ConsoleView> look() {
    if (app_.empty() && !find_app()) return std::nullopt;
    static const char* script =
        "set rows {}\n"
        "set top [.cards.view canvasy 0]\n"
        "set bottom [expr {$top + [winfo height .cards.view]}]\n"
        "foreach c [winfo children .cards.view.content] {\n"
        "  if {![winfo exists $c.status]} continue\n"
        "  set y [winfo y $c]\n"
        "  set seen [expr {[winfo manager $c] eq \"grid\" && $y + [winfo height $c] > $top && $y < $bottom}]\n"
        // The waiting text stands over an empty image (-compound center);
        // only a screen picture is shown alone.
        "  set picture [expr {[$c.picture cget -compound] eq \"none\" ? [$c.picture cget -image] : \"\"}]\n"
        "  lappend rows [list [$c.meta cget -text] [$c.status cget -text] $picture $seen]\n"
        "}\n"
        "list [.controls.summary cget -text] $rows\n";
    try {
      deskmora::ui::TclObj reply = interp_->call({"send", app_, script});
      ConsoleView view;
      view.summary = text({"lindex", reply, 0});
      deskmora::ui::TclObj rows = interp_->call({"lindex", reply, 1});
      int count = std::stoi(text({"llength", rows}));
      for (int i = 0; i < count; ++i) {
        deskmora::ui::TclObj row = interp_->call({"lindex", rows, i});
        view.cards.push_back({text({"lindex", row, 0}), text({"lindex", row, 1}), !text({"lindex", row, 2}).empty(),
                              text({"lindex", row, 3}) == "1"});
      }
      return view;
    } catch (const std::exception&) {
      return std::nullopt;  // the console is still building its window
    }
  }

 private:
  // By process, not by name: other tests' consoles may share the display,
  // and this watcher's own name starts with "deskmora" too.
  bool find_app() {
    if (console_pid_ <= 0) return false;
    app_ = app_answering_as(console_pid_);
    return !app_.empty();
  }
  std::string text(std::initializer_list<deskmora::ui::TclObj> words) {
    return deskmora::ui::to_utf8(interp_->call(words).get());
  }

  std::unique_ptr<deskmora::ui::Interp> interp_;
  pid_t console_pid_ = -1;
  std::string app_;
};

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

class MonitoringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!agent_sim::inside_private_namespace()) {
      GTEST_SKIP() << "needs the private network namespace of scripts/netns-run (DESKMORA_IN_NETNS=1)";
    }
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display: run under scripts/with-xvfb";
    std::string pattern = (std::filesystem::temp_directory_path() / "deskmora-monitoring-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    work_ = pattern;
    static bool found = [] {
      Tcl_FindExecutable("/proc/self/exe");
      return true;
    }();
    (void)found;
    // The watcher's own interpreter reads the console over send.
    setenv("DESKMORA_TEST_ALLOW_SEND", "1", 1);
  }
  void TearDown() override {
    if (!work_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(work_, ignored);
    }
  }

  std::filesystem::path work_;
};

TEST_F(MonitoringTest, TwentyFourComputersGetPicturesAndSixThatStopAnsweringAreMarkedThenDropped) {
  const std::string hash = lan_protocol::hex_lower(lan_protocol::sha256(KEY));
  const std::string data_root = (work_ / "data").string();
  std::filesystem::create_directories(data_root);
  {
    Child writer({console_binary(), "--write-teacher-config", "--access-key-hash", hash}, data_root,
                 (work_ / "writer.err").string());
    ASSERT_EQ(writer.wait_exit(10s), 0) << read_file(work_ / "writer.err");
  }
  agent_sim::SimProcess sim({"--key-hash", hash, "--count", std::to_string(COUNT), "--base-address", "127.0.40.1",
                             "--discovery-port", "0", "--control-port", std::to_string(CONTROL_PORT)},
                            150);
  // A discovery port of this test alone, so it can run beside the other
  // simulator tests.
  const std::filesystem::path config = std::filesystem::path(data_root) / "QuorvaneDeskmora" / "config.json";
  std::string text = read_file(config);
  const std::string default_port = "\"discovery_port\": 47831";
  ASSERT_NE(text.find(default_port), std::string::npos) << text;
  text.replace(text.find(default_port), default_port.size(),
               "\"discovery_port\": " + std::to_string(sim.discovery_port()));
  std::ofstream(config, std::ios::binary | std::ios::trunc) << text;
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
