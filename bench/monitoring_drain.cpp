// bench_monitoring_drain: the real main window watching a large simulated
// classroom, measuring how regularly the UI event queue is drained while
// discovery rounds and thumbnails for every computer come in.
//
// A helper thread puts a probe event into the queue every 2 ms; the drain
// handles every probe it finds, so the start of each drain shows as the
// first probe handled after a pause. The gaps between those starts are the
// drain period the teacher feels (100 ms plus whatever held the UI thread).
//
// Sends discovery broadcasts, so it runs only inside scripts/netns-run.
//   bench_monitoring_drain [--count N] [--seconds S] [--warmup S]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "console/app/main_window.h"
#include "console/network/curl_global.h"
#include "lan_protocol/crypto.h"
#include "tools/agent_sim/launcher/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;


double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  // Before the window's workers fetch anything, as in the console's own main().
  const deskmora::CurlGlobal curl;
  int count = 250;
  double seconds = 40;
  double warmup = 8;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--count") count = std::atoi(argv[i + 1]);
    if (a == "--seconds") seconds = std::atof(argv[i + 1]);
    if (a == "--warmup") warmup = std::atof(argv[i + 1]);
  }
  if (!agent_sim::inside_private_namespace()) {
    std::fprintf(stderr, "bench_monitoring_drain: run it inside scripts/netns-run (it broadcasts)\n");
    return 2;
  }
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "bench_monitoring_drain: needs a display (scripts/with-xvfb)\n");
    return 2;
  }

  std::string pattern = (std::filesystem::temp_directory_path() / "deskmora-drain-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path work = pattern;
  setenv("LOCALAPPDATA", work.c_str(), 1);
  unsetenv("PROGRAMDATA");

  const std::string hash = lan_protocol::hex_lower(lan_protocol::sha256("bench monitoring classroom key"));
  deskmora::TeacherConfig config;
  config.access_key_hash = hash;
  config.discovery_port = 47961;
  deskmora::save_config(config);

  int status = 0;
  {
    agent_sim::SimProcess sim({"--key-hash", hash, "--count", std::to_string(count), "--base-address", "127.0.60.1",
                               "--discovery-port", "47961", "--control-port", "47962"},
                              seconds + warmup + 60);
    Tcl_FindExecutable(argv[0]);
    auto interp = deskmora::ui::Interp::create_tk("Deskmora");
    auto window = std::make_unique<deskmora::Deskmora>(*interp);

    std::vector<Clock::time_point> drain_starts;
    Clock::time_point last_handled{};
    window->event_handlers()["probe"] = [&](const std::any&) {
      // Probes come every 2 ms and a drain takes all that wait, so one
      // handled after a pause of more than 30 ms starts a drain.
      const auto now = Clock::now();
      if (drain_starts.empty() || now - last_handled > std::chrono::milliseconds(30)) drain_starts.push_back(now);
      last_handled = now;
    };
    // How long the handlers of the two busiest kinds hold the UI thread.
    std::map<std::string, std::vector<double>> handler_ms;
    std::vector<Clock::time_point> devices_handled;
    for (const char* kind : {deskmora::EVENT_DEVICES, deskmora::EVENT_THUMBNAIL}) {
      auto inner = window->event_handlers()[kind];
      window->event_handlers()[kind] = [inner, kind, &handler_ms, &devices_handled](const std::any& payload) {
        const auto began = Clock::now();
        inner(payload);
        handler_ms[kind].push_back(ms(Clock::now() - began));
        if (std::string(kind) == deskmora::EVENT_DEVICES) devices_handled.push_back(Clock::now());
      };
    }
    std::atomic<bool> probing{true};
    std::thread prober([&] {
      while (probing) {
        window->events.push({"probe", Clock::now()});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });

    const auto started = Clock::now();
    const auto measure_from = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(warmup));
    const auto end = measure_from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::size_t measured_from_index = 0;
    double all_cards_after = -1;
    double all_pictures_after = -1;
    std::size_t max_cards = 0;
    while (Clock::now() < end) {
      if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (measured_from_index == 0 && Clock::now() >= measure_from) measured_from_index = drain_starts.size();
      max_cards = std::max(max_cards, window->cards.size());
      if (all_cards_after < 0 && window->cards.size() == static_cast<std::size_t>(count)) {
        all_cards_after = ms(Clock::now() - started) / 1000;
      }
      if (all_pictures_after < 0 && window->thumbnail_sources.size() == static_cast<std::size_t>(count)) {
        all_pictures_after = ms(Clock::now() - started) / 1000;
      }
    }
    probing = false;
    prober.join();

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
    auto pct = [&](double p) { return gaps.empty() ? 0 : gaps[static_cast<std::size_t>(p * (gaps.size() - 1))]; };
    const std::size_t cards_now = window->cards.size();
    const std::size_t pictures_now = window->thumbnail_sources.size();
    std::printf("computers: %d; cards at the end: %zu (most %zu); pictures: %zu\n", count, cards_now, max_cards,
                pictures_now);
    std::printf("all cards after %.1f s; a picture on every card after %.1f s\n", all_cards_after, all_pictures_after);
    std::printf("drain period over %.0f s after %.0f s warm-up: %zu drains, mean %.1f ms, median %.1f, p99 %.1f, max %.1f ms\n",
                seconds, warmup, gaps.size() + 1, mean, pct(0.5), pct(0.99), gaps.empty() ? 0 : gaps.back());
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
    const bool ok = all_cards && !gaps.empty() && gaps.back() <= 150.0;
    std::printf("goal (every card present, drain period <= 150 ms): %s\n", ok ? "met" : "NOT met");
    // A missing card is a fault; a long gap is a figure to read, not a
    // failure of the program (timings depend on the machine's load).
    status = all_cards ? 0 : 1;
    window.reset();
  }
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  return status;
}
