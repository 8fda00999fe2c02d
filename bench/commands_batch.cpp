// bench_commands_batch: classroom commands from the real main window to a
// simulated classroom, measured as the teacher feels them.
//   - report delay: from the slowest agent's receipt of its request (the
//     simulator answers at once) to the batch's result being handled;
//   - the drain period while a batch of every computer is under way;
//   - the console's CPU per command sent.
// Sends discovery broadcasts, so it runs only inside scripts/netns-run.
//   bench_commands_batch [--count N] [--batches B] [--warmup S]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <variant>
#include <vector>

#include "bench_console.h"
#include "lan_protocol/clock.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until `done` holds or `seconds` pass.
template <class Done>
bool pump(Done done, double seconds) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (!done()) {
    if (Clock::now() > end) return false;
    if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The wall-clock time of the last /api/command request the simulator logged.
double last_command_receipt(const agent_sim::SimProcess& sim, std::size_t& seen) {
  double last = 0;
  std::size_t count = 0;
  for (const lan_protocol::Object& line : sim.log_entries()) {
    const lan_protocol::Value* target = line.find("target");
    if (target == nullptr || !target->is_string() || target->as_string() != "/api/command") continue;
    ++count;
    last = std::max(last, line.find("time")->as_real());
  }
  seen = count;
  return last;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 40;
  int batches = 5;
  double warmup = 8;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--count") count = std::atoi(argv[i + 1]);
    if (a == "--batches") batches = std::atoi(argv[i + 1]);
    if (a == "--warmup") warmup = std::atof(argv[i + 1]);
  }
  if (const std::string why = bench::cannot_run("bench_commands_batch"); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }

  int status = 0;
  {
    bench::BenchConsole console({"bench commands classroom key", count, "127.0.70.1", 47965, 600}, argv[0]);
    deskmora::Deskmora* window = &console.window();
    deskmora::ClassroomModel& classroom = console.classroom();
    deskmora::ClassroomNetwork& network = console.network();
    deskmora::ui::Interp* interp = &console.interp();
    const agent_sim::SimProcess& sim = console.sim();
    const std::string hash = console.hash();

    std::vector<Clock::time_point> drain_starts;
    Clock::time_point reported{};
    double reported_wall = 0;
    window->drain_observer.drain_started = [&] { drain_starts.push_back(Clock::now()); };
    window->drain_observer.event_handled = [&](const deskmora::UiEvent& event, double) {
      if (std::holds_alternative<deskmora::BatchResultEvent>(event)) {
        reported = Clock::now();
        reported_wall = lan_protocol::system_wall_seconds();
      }
    };
    // The result boxes are closed as soon as they show, as a teacher would.
    deskmora::ui::Timer closer;
    std::function<void()> close_boxes = [&] {
      interp->try_call({".__tk__messagebox.ok", "invoke"});
      closer.start(2, close_boxes);
    };
    closer.start(2, close_boxes);

    if (!pump([&] { return window->grid().cards().size() == static_cast<std::size_t>(count); }, 30)) {
      std::fprintf(stderr, "bench_commands_batch: only %zu of %d computers found\n", window->grid().cards().size(),
                   count);
      return 1;
    }

    // The first rounds make every card and its first picture; the batches
    // are measured in the lesson that follows.
    pump([] { return false; }, warmup);

    std::vector<double> report_delays, totals, cpu_per_command, worst_gaps;
    std::size_t commands_seen = 0;
    for (int b = 0; b < batches; ++b) {
      pump([] { return false; }, 0.3);  // a quiet moment between batches
      const std::size_t drains_before = drain_starts.size();
      const double cpu_before = cpu_seconds();
      const auto sent = Clock::now();
      reported = {};
      window->commands().batches().submit(
          deskmora::LogAction::message, "ส่งข้อความ", classroom.target_devices(), hash,
          [&network](const deskmora::DeviceRecord& device, const std::string& key_hash) {
            return network.send_message(device, key_hash, "ทดสอบความเร็ว");
          });
      if (!pump([&] { return reported != Clock::time_point{}; }, 60)) {
        std::fprintf(stderr, "bench_commands_batch: batch %d never reported\n", b);
        status = 1;
        break;
      }
      const double cpu = cpu_seconds() - cpu_before;
      std::size_t seen = 0;
      const double last_receipt = last_command_receipt(sim, seen);
      report_delays.push_back((reported_wall - last_receipt) * 1000);
      totals.push_back(ms(reported - sent));
      cpu_per_command.push_back(cpu * 1e6 / count);
      commands_seen = seen;
      double worst = 0;
      for (std::size_t i = std::max<std::size_t>(drains_before, 1); i < drain_starts.size(); ++i) {
        worst = std::max(worst, ms(drain_starts[i] - drain_starts[i - 1]));
      }
      worst_gaps.push_back(worst);
    }
    auto median = [](std::vector<double> v) {
      if (v.empty()) return 0.0;
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    auto most = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    std::printf("computers: %d, batches: %d, commands the agents received: %zu\n", count, batches, commands_seen);
    std::printf("batch from submission to report: median %.1f ms, max %.1f ms\n", median(totals), most(totals));
    std::printf("report after the slowest agent's receipt: median %.1f ms, max %.1f ms (goal <= 100 ms)\n",
                median(report_delays), most(report_delays));
    std::printf("longest drain gap during a batch: median %.1f ms, max %.1f ms (goal <= 150 ms)\n", median(worst_gaps),
                most(worst_gaps));
    std::printf("console CPU per command sent: median %.0f us\n", median(cpu_per_command));
  }
  return status;
}
