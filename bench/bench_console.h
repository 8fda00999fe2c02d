// The real main window against a simulated classroom, for the measuring
// programs: the checks that they run inside the private namespace with a
// display, a data directory of their own, the simulator, and the console
// context built as the console's own entry point builds it.
#pragma once

#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "console/app/classroom/classroom_model.h"
#include "console/app/classroom/classroom_network.h"
#include "console/app/context/console_context.h"
#include "console/app/main_window/main_window.h"
#include "console/concurrency/thread_pool.h"
#include "console/storage/classroom_store.h"
#include "lan_protocol/crypto.h"
#include "tools/agent_sim/launcher/sim_process.h"

namespace bench {

// Why `program` cannot run here ("" when it can): it broadcasts, so only
// inside scripts/netns-run, and it opens a window.
inline std::string cannot_run(const char* program) {
  if (!agent_sim::inside_private_namespace()) {
    return std::string(program) + ": run it inside scripts/netns-run (it broadcasts)";
  }
  if (std::getenv("DISPLAY") == nullptr) return std::string(program) + ": needs a display (scripts/with-xvfb)";
  return "";
}

struct ClassroomSetup {
  const char* key;         // the classroom's access key
  int count;               // simulated computers
  const char* base_address;
  int discovery_port;      // the control port is the next one
  double run_seconds;      // the simulator's own safety net
};

// Everything one measurement runs on; the members go in the reverse order,
// the window (and its workers) first.
class BenchConsole {
 public:
  BenchConsole(const ClassroomSetup& setup, const char* argv0) : work_(make_work_dir()) {
    hash_ = lan_protocol::hex_lower(lan_protocol::sha256(setup.key));
    deskmora::TeacherConfig config;
    config.access_key_hash = hash_;
    config.discovery_port = setup.discovery_port;
    deskmora::save_config(config, work_ / "QuorvaneDeskmora");
    std::vector<std::string> sim_args{"--key-hash", hash_, "--count", std::to_string(setup.count),
                                      "--base-address", setup.base_address, "--discovery-port",
                                      std::to_string(setup.discovery_port), "--control-port",
                                      std::to_string(setup.discovery_port + 1)};
    // More of the simulator's options for one run (its load agents, say:
    // DESKMORA_BENCH_SIM_ARGS="--flood 3000"), split at spaces.
    if (const char* more = std::getenv("DESKMORA_BENCH_SIM_ARGS")) {
      std::string word;
      for (const char* c = more;; ++c) {
        if (*c == ' ' || *c == '\0') {
          if (!word.empty()) sim_args.push_back(word);
          word.clear();
          if (*c == '\0') break;
        } else {
          word += *c;
        }
      }
    }
    sim_.emplace(sim_args, setup.run_seconds);
    Tcl_FindExecutable(argv0);
    interp_ = deskmora::ui::Interp::create_tk("Deskmora");
    store_ = std::make_unique<deskmora::ClassroomStore>(work_ / "QuorvaneDeskmora");
    classroom_ = std::make_unique<deskmora::ClassroomModel>(*store_, deskmora::monotonic_seconds);
    workers_ = std::make_unique<deskmora::ThreadPool>(10, "Deskmora", 0, &closing_);
    context_ = std::make_unique<deskmora::ConsoleContext>(
        deskmora::ConsoleServices{*interp_, deskmora::ui::tcl_timers(), *workers_, events_, *store_, *classroom_,
                                  network_, closing_},
        deskmora::load_config(work_ / "QuorvaneDeskmora"));
    window_ = std::make_unique<deskmora::Deskmora>(*context_);
  }
  ~BenchConsole() {
    window_.reset();
    workers_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
  }
  BenchConsole(const BenchConsole&) = delete;
  BenchConsole& operator=(const BenchConsole&) = delete;

  deskmora::Deskmora& window() { return *window_; }
  deskmora::ClassroomModel& classroom() { return *classroom_; }
  deskmora::ClassroomNetwork& network() { return network_; }
  deskmora::ui::Interp& interp() { return *interp_; }
  const agent_sim::SimProcess& sim() const { return *sim_; }
  const std::string& hash() const { return hash_; }

 private:
  static std::filesystem::path make_work_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "deskmora-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
  }

  std::filesystem::path work_;
  std::string hash_;
  std::optional<agent_sim::SimProcess> sim_;
  std::unique_ptr<deskmora::ui::Interp> interp_;
  std::unique_ptr<deskmora::ClassroomStore> store_;
  std::unique_ptr<deskmora::ClassroomModel> classroom_;
  deskmora::LanNetwork network_;
  deskmora::ShutdownSignal closing_;
  deskmora::UiEventBus events_{closing_, [thread = Tcl_GetCurrentThread()](std::function<void()> action) {
    deskmora::ui::post_to_thread(thread, std::move(action));
  }};
  std::unique_ptr<deskmora::ThreadPool> workers_;
  std::unique_ptr<deskmora::ConsoleContext> context_;
  std::unique_ptr<deskmora::Deskmora> window_;
};

}  // namespace bench
