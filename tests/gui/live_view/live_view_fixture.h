// Live views over a console context built here, against a simulated
// classroom: a real worker pool, timers on a clock the test moves, a
// monotonic clock it sets, a store in a temporary directory, and a display
// of the test's own (so xdotool's keys and pointer reach this test's windows
// alone, whatever else runs at the same time). What reached the agents is
// read from the simulator's request log.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/app/classroom/command_runner.h"
#include "console/app/context/console_context.h"
#include "console/app/live_view/live_views.h"
#include "console/concurrency/thread_pool.h"
#include "console/storage/activity_log.h"
#include "console/ui/theme.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"
#include "support/classroom_fakes.h"
#include "support/gui_harness.h"
#include "support/manual_timers.h"
#include "support/test_context.h"
#include "support/test_ports.h"
#include "support/xvfb_server.h"
#include "tools/agent_sim/launcher/sim_process.h"

namespace deskmora::testing {

using namespace std::chrono_literals;
using lan_protocol::Object;

inline constexpr const char* SIM_KEY = "live view classroom key";

// An Xvfb of this test program's own, started once and ended with it;
// DISPLAY points at it from then on. Pictures for the documentation
// (DESKMORA_SCREENSHOT_DIR set) are taken on the display given instead, at
// the screen size and under the window manager chosen for them.
class PrivateDisplay {
 public:
  static bool ensure() {
    if (std::getenv("DESKMORA_SCREENSHOT_DIR") != nullptr && std::getenv("DISPLAY") != nullptr) return true;
    static PrivateDisplay display;
    return display.ready_;
  }

 private:
  PrivateDisplay() {
    if (!server_.ready()) return;
    ::setenv("DISPLAY", server_.display().c_str(), 1);
    ready_ = true;
  }
  XvfbServer server_;
  bool ready_ = false;
};

// Dismisses the message boxes a live view opens over itself (Tk puts a box
// with a parent other than "." at <parent>.__tk__messagebox), noting each
// as "<icon>: <message>". It acts from a Tcl timer, which the box's nested
// event loop serves.
class BoxDismisser {
 public:
  BoxDismisser(ui::Interp& interp, std::string parent)
      : interp_(interp), box_(std::move(parent) + ".__tk__messagebox") {
    tick();
  }
  const std::vector<std::string>& seen() const { return seen_; }
  const std::vector<std::string>& titles() const { return titles_; }

 private:
  void tick() {
    try {
      if (interp_.call({"winfo", "exists", box_}).str() == "1" && interp_.call({"winfo", "ismapped", box_}).str() == "1") {
        std::string icon = interp_.call({box_ + ".bitmap", "cget", "-image"}).str();
        icon = icon.substr(icon.rfind(':') + 1);
        seen_.push_back(icon + ": " + ui::to_utf8(interp_.call({box_ + ".msg", "cget", "-text"}).get()));
        titles_.push_back(ui::to_utf8(interp_.call({"wm", "title", box_}).get()));
        interp_.call({box_ + ".ok", "invoke"});
      }
    } catch (const ui::TclError&) {
      // The box went between the look and the press.
    }
    timer_.start(5, [this] { tick(); });
  }

  ui::Interp& interp_;
  std::string box_;
  std::vector<std::string> seen_;
  std::vector<std::string> titles_;
  ui::Timer timer_;
};

// The restart and shutdown the views ask of the main window.
class RecordingCommands final : public CommandRunner {
 public:
  void confirm_command(const DeviceKey& device_key, lan_protocol::PowerCommand command,
                       const std::string& owner_window) override {
    calls.emplace_back(device_key.text(), std::string(lan_protocol::power_command_name(command)));
    owners.push_back(owner_window);
  }
  std::vector<std::string> owners;
  std::vector<std::pair<std::string, std::string>> calls;
};

// This test's place among all the program's tests: each test runs in a
// process of its own under ctest, side by side, so each gets addresses and
// ports no other test uses. The photo path's run of the same cases goes
// side by side with the first, so it takes the other half of the slots.
inline int test_slot() {
  const int run = std::getenv("DESKMORA_NO_XSHM") != nullptr ? 75 : 0;
  auto* unit = ::testing::UnitTest::GetInstance();
  const auto* current = unit->current_test_info();
  int index = 0;
  for (int s = 0; s < unit->total_test_suite_count(); ++s) {
    const auto* suite = unit->GetTestSuite(s);
    for (int t = 0; t < suite->total_test_count(); ++t, ++index) {
      if (suite->GetTestInfo(t) == current) return (index + run) % 150;
    }
  }
  return 149;
}

inline std::string text_of(const Object& o, const char* key) {
  const auto* v = o.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

// One request the simulator received: its target and its body as JSON.
struct Received {
  std::string agent;
  std::string method;
  std::string target;
  Object body;
};

class LiveViewTest : public ::testing::Test {
 public:
  void SetUp() override {
    if (simulated() && !agent_sim::inside_private_namespace()) {
      GTEST_SKIP() << "needs the private network namespace: run under scripts/netns-run";
    }
    ASSERT_TRUE(PrivateDisplay::ensure()) << "cannot start a private Xvfb";
    interp = make_tk_interp();
    ui::apply_named_fonts(*interp);
    // The root stays out of the way, as the main window would be.
    interp->call({"wm", "withdraw", "."});
    store = std::make_unique<ClassroomStore>(data.data_dir());
    workers = make_test_workers(closing);
    classroom = std::make_unique<ClassroomModel>(*store, [this] { return now; });
    TeacherConfig config;
    config.access_key_hash = lan_protocol::hex_lower(lan_protocol::sha256(SIM_KEY));
    ClassroomNetwork& agents = simulated() ? static_cast<ClassroomNetwork&>(network) : fake_agents;
    context = make_test_context(*interp, timers, *workers, events, *store, *classroom, agents, closing, config);
    views = std::make_unique<LiveViews>(*context, commands);
  }

  void TearDown() override {
    fake_agents.release_all();
    views.reset();
    workers.reset();
    context.reset();
    classroom.reset();
    store.reset();
    if (interp) interp->try_call({"destroy", "."});
    interp.reset();
    sim.reset();
  }

  // Whether the views talk to a simulated classroom through the real client
  // (start_sim), or to fake agents (fake_room), which need no namespace.
  virtual bool simulated() const { return true; }

  // `count` fake agents named as the simulator names its own computers and
  // students, each with remote assistance; they answer every screen request
  // with a picture.
  void fake_room(int count = 1) {
    const char* students[] = {"ด.ช. สมชาย ใจดี", "ด.ญ. สุดารัตน์ แก้วมณี"};
    records.clear();
    for (int n = 1; n <= count; ++n) {
      DeviceRecord record = make_device(n, now);
      record.computer_name = "LAB-PC0" + std::to_string(n);
      record.student_name = students[(n - 1) % 2];
      record.capabilities = {"screen", "remote_assistance"};
      records.push_back(record);
    }
  }

  // A classroom of `count` agents answering control requests with
  // `consent`, on this test's own addresses and ports.
  void start_sim(int count = 2, const std::string& consent = "grant") {
    const int slot = test_slot();
    const int port = test_port(1600) + 2 * slot;
    sim = std::make_unique<agent_sim::SimProcess>(std::vector<std::string>{
        "--key", SIM_KEY, "--count", std::to_string(count), "--base-address",
        "127.0." + std::to_string(100 + slot) + ".1", "--discovery-port", "0", "--control-port",
        std::to_string(port + 1), "--consent", consent});
    const auto* agents = sim->ready().find("agents");
    ASSERT_NE(agents, nullptr);
    records.clear();
    for (const auto& agent : agents->as_array()) {
      records.push_back(DeviceRecord::from_payload(text_of(agent.as_object(), "address"), agent.as_object(), now));
    }
  }

  // Opens a view of `record` and waits until Tk has laid it out.
  LiveView& open(const DeviceRecord& record) {
    views->open(record);
    LiveView& view = *views->newest();
    EXPECT_TRUE(pump_until([&] {
      ManualTimers::serve_tk();
      return view.window().winfo("ismapped") == "1" && view.image_label().winfo("width") != "1";
    }));
    return view;
  }

  // The requests the simulator got, oldest first (only those for `target`
  // when given: "/api/screen", "/api/remote/event", ...).
  std::vector<Received> received(const std::string& target_prefix = {}) const {
    std::vector<Received> out;
    for (const Object& line : sim->log_entries()) {
      if (text_of(line, "kind") != "http") continue;
      Received r{text_of(line, "agent"), text_of(line, "method"), text_of(line, "target"), {}};
      if (!target_prefix.empty() && r.target.rfind(target_prefix, 0) != 0) continue;
      if (auto body = lan_protocol::read_json_object(text_of(line, "body"))) r.body = std::move(*body);
      out.push_back(std::move(r));
    }
    return out;
  }

  // The input events the agents got, as compact JSON, in the order the
  // simulator served them.
  std::vector<std::string> events_received() const {
    std::vector<std::string> out;
    for (const Received& r : received("/api/remote/event")) {
      const auto* event = r.body.find("event");
      out.push_back(event != nullptr ? lan_protocol::write_compact(*event) : std::string("<none>"));
    }
    return out;
  }

  // Waits on the simulator (real time) until `done` holds, serving the
  // views' hand-offs meanwhile.
  bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = 8000ms) {
    return pump_until([&] {
      ManualTimers::serve_tk();
      return done();
    }, timeout);
  }

  // The view's first screen request answered and shown.
  bool first_picture(LiveView& view) {
    timers.advance(50ms);
    return wait_for([&] { return !view.loading() && view.picture().showing(); });
  }

  // Screen requests to agent 1 wait at the agent (its 6 s stall) until
  // release_screens(): a test that acts while a request is under way must
  // hold it, as a quick answer (a failure above all) can be shown inside the
  // timers' advance() that sent it.
  void hold_screens() { ASSERT_TRUE(sim->control("misbehave 1 stall")); }
  // Lets the held requests go with ordinary answers and waits until
  // `answered` holds. Going away is what ends the agent's stall; away, it
  // also stops listening, so it is brought back and waited for until it
  // listens again, before the test asks it anything more.
  bool release_screens(const std::function<bool()>& answered) {
    const std::size_t aways = sim_events("away"), backs = sim_events("back");
    if (!sim->control("misbehave 1 none") || !sim->control("away 1")) return false;
    const bool done = wait_for([&] { return sim_events("away") > aways; }) && wait_for(answered);
    return sim->control("back 1") && wait_for([&] { return sim_events("back") > backs; }) && done;
  }
  // How many entries of `kind` the simulator's log holds.
  std::size_t sim_events(const std::string& kind) const {
    std::size_t count = 0;
    for (const Object& line : sim->log_entries()) count += text_of(line, "kind") == kind ? 1 : 0;
    return count;
  }

  // Controlling: a grant applied.
  bool take_control(LiveView& view) {
    view.request_control();
    return wait_for([&] { return !view.remote_token().empty(); });
  }

  std::vector<Object> audit() const { return read_audit_entries(store->audit_path(), 100); }

  // With DESKMORA_SCREENSHOT_DIR set, the view's window as <name>.png there
  // (for the documentation; the window sits at the display's top left).
  void screenshot_if_asked(LiveView& view, const std::string& name) {
    const char* dir = std::getenv("DESKMORA_SCREENSHOT_DIR");
    if (dir == nullptr) return;
    tk({"update"});
    const std::string geometry = view.window().winfo("width") + "x" + view.window().winfo("height") + "+" +
                                 view.window().winfo("rootx") + "+" + view.window().winfo("rooty");
    tk({"exec", "import", "-window", "root", "-crop", geometry, std::string(dir) + "/" + name + ".png"});
  }

  std::string tk(std::initializer_list<ui::TclObj> words) { return tcl(*interp, words); }
  bool mapped(const ui::Widget& widget) {
    tk({"update", "idletasks"});
    return widget.exists() && widget.winfo("ismapped") == "1";
  }

  TempDir data;
  ManualTimers timers;
  // The agents are the simulator's, reached through the real client, or
  // fakes (simulated() false).
  LanNetwork network;
  FakeNetwork fake_agents;
  ShutdownSignal closing;
  UiEventBus events{closing, post_to_this_thread()};
  RecordingCommands commands;
  double now = 1000.0;
  std::unique_ptr<agent_sim::SimProcess> sim;
  std::vector<DeviceRecord> records;
  std::unique_ptr<ui::Interp> interp;
  std::unique_ptr<ClassroomStore> store;
  std::unique_ptr<ClassroomModel> classroom;
  std::unique_ptr<ThreadPool> workers;
  std::unique_ptr<ConsoleContext> context;
  std::unique_ptr<LiveViews> views;
};

}  // namespace deskmora::testing
