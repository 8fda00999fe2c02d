// bench_monitoring_drain: the real main window watching a large simulated
// classroom, measuring how long the UI thread is held while discovery
// rounds and thumbnails for every computer come in.
//
// The queue wakes its drain when events arrive, so the gaps between drains
// only follow the bursts; what the teacher feels is how late the UI thread
// answers: a Tcl timer due every 10 ms records how late it fires (a drain
// or anything else that holds the thread delays it).
//
// Sends discovery broadcasts, so it runs only inside scripts/netns-run.
//   bench_monitoring_drain [--count N] [--seconds S] [--warmup S]

#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "bench_console.h"

namespace {

using Clock = std::chrono::steady_clock;


double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr int HEARTBEAT_MS = 10;

// Re-arms itself every HEARTBEAT_MS and keeps how late each firing came.
struct Heartbeat {
  Clock::time_point due;
  std::vector<double> late_ms;
  bool measuring = false;

  static void fire(ClientData data) {
    auto* beat = static_cast<Heartbeat*>(data);
    const Clock::time_point now = Clock::now();
    if (beat->measuring) beat->late_ms.push_back(std::max(0.0, ms(now - beat->due)));
    beat->arm();
  }
  void arm() {
    due = Clock::now() + std::chrono::milliseconds(HEARTBEAT_MS);
    token = Tcl_CreateTimerHandler(HEARTBEAT_MS, &Heartbeat::fire, this);
  }
  Tcl_TimerToken token = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  int count = 250;
  double seconds = 40;
  double warmup = 8;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--count") count = std::atoi(argv[i + 1]);
    if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    if (a == "--warmup") warmup = std::atof(argv[i + 1]);
  }
  if (const std::string why = bench::cannot_run("bench_monitoring_drain"); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }

  int status = 0;
  {
    bench::BenchConsole console({"bench monitoring classroom key", count, "127.0.60.1", 47961, seconds + warmup + 60},
                                argv[0]);
    deskmora::Deskmora* window = &console.window();
    deskmora::ClassroomModel& classroom = console.classroom();

    std::vector<Clock::time_point> drain_starts;
    // How long the handlers of the two busiest kinds hold the UI thread.
    std::map<std::string, std::vector<double>> handler_ms;
    std::vector<Clock::time_point> devices_handled;
    window->drain_observer.drain_started = [&] { drain_starts.push_back(Clock::now()); };
    window->drain_observer.event_handled = [&](const deskmora::UiEvent& event, double held_ms) {
      if (std::holds_alternative<deskmora::DevicesEvent>(event)) {
        handler_ms["devices"].push_back(held_ms);
        devices_handled.push_back(Clock::now());
      } else if (std::holds_alternative<deskmora::ThumbnailEvent>(event)) {
        handler_ms["thumbnail"].push_back(held_ms);
      }
    };
    auto pictures = [&] {
      std::size_t count_with = 0;
      for (const auto& [key, entry] : classroom.devices()) count_with += entry.screen.source() ? 1 : 0;
      return count_with;
    };

    Heartbeat heartbeat;
    heartbeat.arm();
    const auto started = Clock::now();
    const auto measure_from = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(warmup));
    const auto end = measure_from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::size_t measured_from_index = 0;
    double all_cards_after = -1;
    double all_pictures_after = -1;
    std::size_t max_cards = 0;
    while (Clock::now() < end) {
      if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (measured_from_index == 0 && Clock::now() >= measure_from) {
        measured_from_index = drain_starts.size();
        heartbeat.measuring = true;
      }
      max_cards = std::max(max_cards, window->grid().cards().size());
      if (all_cards_after < 0 && window->grid().cards().size() == static_cast<std::size_t>(count)) {
        all_cards_after = ms(Clock::now() - started) / 1000;
      }
      if (all_pictures_after < 0 && pictures() == static_cast<std::size_t>(count)) {
        all_pictures_after = ms(Clock::now() - started) / 1000;
      }
    }

    Tcl_DeleteTimerHandler(heartbeat.token);
    std::vector<double> gaps;
    for (std::size_t i = std::max<std::size_t>(measured_from_index, 1); i < drain_starts.size(); ++i) {
      gaps.push_back(ms(drain_starts[i] - drain_starts[i - 1]));
    }
    if (std::getenv("DRAIN_DETAIL") != nullptr) {
      for (std::size_t i = std::max<std::size_t>(measured_from_index, 1); i < drain_starts.size(); ++i) {
        double gap = ms(drain_starts[i] - drain_starts[i - 1]);
        if (gap <= 150) continue;
        double since = -1;
        for (auto t : devices_handled) if (t <= drain_starts[i]) since = ms(drain_starts[i] - t);
        std::printf("long gap %.1f ms, %.1f ms after a devices event\n", gap, since);
      }
    }
    std::sort(gaps.begin(), gaps.end());
    double mean = 0;
    for (double g : gaps) mean += g;
    mean = gaps.empty() ? 0 : mean / static_cast<double>(gaps.size());
    auto pct = [&](double p) { return gaps.empty() ? 0 : gaps[static_cast<std::size_t>(p * static_cast<double>(gaps.size() - 1))]; };
    const std::size_t cards_now = window->grid().cards().size();
    const std::size_t pictures_now = pictures();
    std::printf("computers: %d; cards at the end: %zu (most %zu); pictures: %zu\n", count, cards_now, max_cards,
                pictures_now);
    std::printf("all cards after %.1f s; a picture on every card after %.1f s\n", all_cards_after, all_pictures_after);
    std::printf("drains over %.0f s after %.0f s warm-up: %zu, gaps mean %.1f ms, median %.1f, p99 %.1f, max %.1f ms\n",
                seconds, warmup, gaps.size() + 1, mean, pct(0.5), pct(0.99), gaps.empty() ? 0 : gaps.back());
    std::vector<double>& late = heartbeat.late_ms;
    std::sort(late.begin(), late.end());
    const double latest = late.empty() ? 0 : late.back();
    std::printf("UI thread late to a %d ms timer: %zu firings, median %.1f ms, p99 %.1f, max %.1f ms\n", HEARTBEAT_MS,
                late.size(), late.empty() ? 0 : late[late.size() / 2],
                late.empty() ? 0 : late[static_cast<std::size_t>(0.99 * static_cast<double>(late.size() - 1))], latest);
    for (auto& [kind, times] : handler_ms) {
      std::sort(times.begin(), times.end());
      double sum = 0;
      for (double t : times) sum += t;
      std::printf("\"%s\" handler: %zu events, mean %.2f ms, p99 %.2f, max %.2f ms\n", kind.c_str(), times.size(),
                  times.empty() ? 0 : sum / static_cast<double>(times.size()),
                  times.empty() ? 0 : times[static_cast<std::size_t>(0.99 * static_cast<double>(times.size() - 1))],
                  times.empty() ? 0 : times.back());
    }
    const bool all_cards = cards_now == static_cast<std::size_t>(count);
    const bool ok = all_cards && !late.empty() && latest <= 150.0;
    std::printf("goal (every card present, the UI thread never held past 150 ms): %s\n", ok ? "met" : "NOT met");
    // A missing card is a fault; a long gap is a figure to read, not a
    // failure of the program (timings depend on the machine's load).
    status = all_cards ? 0 : 1;
  }
  return status;
}
