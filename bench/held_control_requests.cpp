// bench_held_control_requests: the real main window monitoring a simulated
// classroom while live views wait for their students to answer "ขอควบคุม".
// Computers 1..V each have a live view whose control request the student
// grants after --wait seconds (49 by default: the console gives up at 50);
// computers V+1..V+M are only monitored. Over the wait it measures, from the
// simulator's request log:
//   - the gaps between discovery rounds (one broadcast each; the console
//     starts one every 4 s);
//   - the gaps between each computer's thumbnails (every refresh, 2 s);
//   - the live views' frames per second;
//   - a message to the room sent 10 s in: how many computers got it, and
//     the time from sending to its report;
//   - the fewest computers the summary line counted online during the wait.
// Sends discovery broadcasts, so it runs only inside scripts/netns-run,
// under Xvfb.
//   bench_held_control_requests [--views V] [--monitored M] [--wait S]
#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "bench_console.h"
#include "console/app/live_view/live_views.h"
#include "lan_protocol/clock.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event loop until `done` holds or `seconds` pass.
bool pump(const std::function<bool()>& done, double seconds) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (!done()) {
    if (Clock::now() > end) return false;
    if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

std::string text(const lan_protocol::Object& o, const char* key) {
  const lan_protocol::Value* v = o.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

double wall(const lan_protocol::Object& o) {
  const lan_protocol::Value* v = o.find("time");
  return v != nullptr && v->is_real() ? v->as_real() : 0.0;
}

struct Gaps {
  std::size_t count = 0;  // events in the window
  double median = 0;
  double most = 0;        // the longest gap, counting the window's edges
};

// The gaps between `times` within [from, to], the edges counted as events.
Gaps gaps(std::vector<double> times, double from, double to) {
  std::erase_if(times, [&](double t) { return t < from || t > to; });
  std::sort(times.begin(), times.end());
  Gaps out;
  out.count = times.size();
  std::vector<double> inner;
  for (std::size_t i = 1; i < times.size(); ++i) inner.push_back(times[i] - times[i - 1]);
  if (!inner.empty()) {
    std::vector<double> sorted = inner;
    std::sort(sorted.begin(), sorted.end());
    out.median = sorted[sorted.size() / 2];
  }
  double previous = from;
  for (double t : times) {
    out.most = std::max(out.most, t - previous);
    previous = t;
  }
  out.most = std::max(out.most, to - previous);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int viewed = 10;
  int monitored = 10;
  double wait = 49;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--views") viewed = std::atoi(argv[i + 1]);
    if (a == "--monitored") monitored = std::atoi(argv[i + 1]);
    if (a == "--wait") wait = std::atof(argv[i + 1]);
  }
  if (const std::string why = bench::cannot_run("bench_held_control_requests"); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }
  // Every student takes the whole wait to answer.
  std::string sim_args = "--consent wait:" + std::to_string(wait);
  if (const char* more = std::getenv("DESKMORA_BENCH_SIM_ARGS")) sim_args += std::string(" ") + more;
  ::setenv("DESKMORA_BENCH_SIM_ARGS", sim_args.c_str(), 1);
  const int count = viewed + monitored;
  const double batch_at = std::min(10.0, wait / 2);

  int status = 0;
  {
    bench::BenchConsole console({"bench held control classroom key", count, "127.0.72.1", 47981, wait + 120},
                                argv[0]);
    deskmora::Deskmora& window = console.window();
    deskmora::ConsoleContext& context = window.context();
    deskmora::ClassroomModel& classroom = console.classroom();
    deskmora::ClassroomNetwork& network = console.network();
    deskmora::ui::Interp& interp = console.interp();
    const std::string hash = console.hash();

    Clock::time_point batch_sent{}, batch_reported{};
    window.drain_observer.event_handled = [&](const deskmora::UiEvent& event, double) {
      if (std::holds_alternative<deskmora::BatchResultEvent>(event)) batch_reported = Clock::now();
    };
    // The boxes are closed as soon as they show, as a teacher would: the
    // batch's result, and a denial over a view.
    std::vector<deskmora::LiveView*> waiting;
    deskmora::ui::Timer closer;
    std::function<void()> close_boxes = [&] {
      interp.try_call({".__tk__messagebox.ok", "invoke"});
      for (deskmora::LiveView* view : waiting) {
        if (!view->closed()) interp.try_call({view->window().path() + ".__tk__messagebox.ok", "invoke"});
      }
      closer.start(2, close_boxes);
    };
    closer.start(2, close_boxes);

    if (!pump([&] { return window.grid().cards().size() == static_cast<std::size_t>(count); }, 30)) {
      std::fprintf(stderr, "bench_held_control_requests: only %zu of %d computers found\n",
                   window.grid().cards().size(), count);
      return 1;
    }
    pump([] { return false; }, 4);  // every card has its first picture

    // The views of computers 1..V, each asking its student.
    deskmora::LiveViews views(context, window.commands());
    std::vector<deskmora::DeviceRecord> records = classroom.devices().records();
    std::sort(records.begin(), records.end(),
              [](const deskmora::DeviceRecord& a, const deskmora::DeviceRecord& b) {
                return a.computer_name < b.computer_name;
              });
    for (int i = 0; i < viewed; ++i) {
      views.open(records[static_cast<std::size_t>(i)]);
      waiting.push_back(views.newest());
    }
    const double from = lan_protocol::system_wall_seconds();
    const Clock::time_point started = Clock::now();
    for (deskmora::LiveView* view : waiting) view->request_button().call({"invoke"});

    int online = count;
    std::size_t batch_targets = 0;
    pump(
        [&] {
          const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
          online = std::min(online, classroom.counts().online);
          if (batch_sent == Clock::time_point{} && elapsed >= batch_at) {
            const std::vector<deskmora::DeviceRecord> targets = classroom.target_devices();
            batch_targets = targets.size();
            batch_sent = Clock::now();
            window.commands().batches().submit(
                deskmora::LogAction::message, "ส่งข้อความ", targets, hash,
                [&network](const deskmora::DeviceRecord& device, const std::string& key_hash) {
                  return network.send_message(device, key_hash, "ทดสอบระหว่างรอคำขอควบคุม");
                });
          }
          return false;
        },
        wait - 0.5);
    const double to = lan_protocol::system_wall_seconds();
    std::size_t still_waiting = 0;
    for (deskmora::LiveView* view : waiting) still_waiting += view->request_waiting() ? 1 : 0;
    // The students answer at the end of the wait.
    pump([&] { return std::none_of(waiting.begin(), waiting.end(), [](deskmora::LiveView* v) {
                 return v->remote_token().empty();
               }); },
         10);
    std::size_t controlling = 0;
    for (deskmora::LiveView* view : waiting) controlling += view->remote_token().empty() ? 0 : 1;

    // What the agents got, by computer.
    std::vector<double> rounds;
    std::map<std::string, std::vector<double>> thumbnails, frames;
    std::size_t messages = 0;
    for (const lan_protocol::Object& line : console.sim().log_entries()) {
      const std::string kind = text(line, "kind"), agent = text(line, "agent"), target = text(line, "target");
      if (kind == "discover") rounds.push_back(wall(line));
      if (kind != "http") continue;
      if (target.rfind("/api/screen?width=640&", 0) == 0) thumbnails[agent].push_back(wall(line));
      else if (target.rfind("/api/screen", 0) == 0) frames[agent].push_back(wall(line));
      if (target == "/api/command" && wall(line) >= from) ++messages;
    }
    const Gaps round_gaps = gaps(rounds, from, to);
    std::printf("%d live views waiting %.0f s for their students' consent, %d more computers monitored\n", viewed,
                wait, monitored);
    std::printf("  control requests still waiting at the end: %zu of %d; granted after the wait: %zu\n",
                still_waiting, viewed, controlling);
    std::printf("  discovery rounds: %zu in %.1f s, gap median %.2f s, longest %.2f s (goal: every 4 s)\n",
                round_gaps.count, to - from, round_gaps.median, round_gaps.most);
    auto thumbnail_line = [&](const char* what, int begin, int end) {
      double median = 0, most = 0;
      std::size_t fewest = static_cast<std::size_t>(-1);
      for (int i = begin; i < end; ++i) {
        const Gaps g = gaps(thumbnails[records[static_cast<std::size_t>(i)].address], from, to);
        median = std::max(median, g.median);
        most = std::max(most, g.most);
        fewest = std::min(fewest, g.count);
      }
      if (begin == end) return;
      std::printf("  thumbnails of the %s computers: at least %zu each, gap median at most %.2f s, longest %.2f s "
                  "(goal: every 2 s)\n",
                  what, fewest, median, most);
    };
    thumbnail_line("monitored", viewed, count);
    thumbnail_line("viewed", 0, viewed);
    double slowest_fps = 1e9;
    for (int i = 0; i < viewed; ++i) {
      const Gaps g = gaps(frames[records[static_cast<std::size_t>(i)].address], from, to);
      slowest_fps = std::min(slowest_fps, static_cast<double>(g.count) / (to - from));
    }
    if (viewed > 0) std::printf("  live frames: at least %.2f per second in every view\n", slowest_fps);
    std::printf("  online during the wait: at least %d of %d\n", online, count);
    const bool reported = batch_reported != Clock::time_point{};
    std::printf("  message at +%.0f s: %zu targets, %zu delivered, reported %s%.0f ms after sending\n", batch_at,
                batch_targets, messages, reported ? "" : "NEVER (waited) ",
                reported ? std::chrono::duration<double, std::milli>(batch_reported - batch_sent).count() : 0.0);
    const bool met = round_gaps.most <= 4.6 && online == count && reported && messages == static_cast<std::size_t>(count);
    std::printf("goal (rounds every 4 s, the whole room online and messaged): %s\n", met ? "met" : "NOT met");
    views.close_all();
    status = reported ? 0 : 1;
  }
  return status;
}
