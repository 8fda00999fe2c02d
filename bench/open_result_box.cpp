// bench_open_result_box: the real main window monitoring a simulated
// classroom while the teacher leaves a batch's result box open. "ปลดล็อก"
// goes to the whole room; its box ("สำเร็จ N จาก N เครื่อง") is left open for
// --open seconds, then closed. While it is open it counts, from the
// simulator's request log and from what the window handled:
//   - the discovery rounds (one broadcast each; the console starts one every
//     4 s) and the rounds' results handled;
//   - the thumbnails asked for and handled (every computer every 2 s);
//   - the fewest computers the summary line counted online.
// Sends discovery broadcasts, so it runs only inside scripts/netns-run,
// under Xvfb.
//   bench_open_result_box [--count N] [--open S] [--warmup S]
#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <variant>

#include "bench_console.h"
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

// The number the summary line counts online ("ออนไลน์ 24 เครื่อง • ..."), or -1.
int summary_online(const std::string& summary) {
  const std::string word = "ออนไลน์ ";
  const std::size_t at = summary.find(word);
  if (at == std::string::npos) return -1;
  return std::atoi(summary.c_str() + at + word.size());
}

}  // namespace

int main(int argc, char** argv) {
  int count = 24;
  double open_seconds = 30;
  double warmup = 6;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--count") count = std::clamp(std::atoi(argv[i + 1]), 1, 250);
    if (a == "--open") open_seconds = std::clamp(std::atof(argv[i + 1]), 1.0, 120.0);
    if (a == "--warmup") warmup = std::clamp(std::atof(argv[i + 1]), 0.0, 60.0);
  }
  if (const std::string why = bench::cannot_run("bench_open_result_box"); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }

  int status = 0;
  {
    bench::BenchConsole console({"bench open result box classroom key", count, "127.0.76.1", 47995,
                                 open_seconds + warmup + 90},
                                argv[0]);
    deskmora::Deskmora& window = console.window();
    deskmora::ClassroomModel& classroom = console.classroom();
    deskmora::ui::Interp& interp = console.interp();

    if (!pump([&] { return window.grid().cards().size() == static_cast<std::size_t>(count); }, 30)) {
      std::fprintf(stderr, "bench_open_result_box: only %zu of %d computers found\n", window.grid().cards().size(),
                   count);
      return 1;
    }
    pump([] { return false; }, warmup);  // every card has its first picture

    // While the box is open its own event loop runs, so everything is
    // watched from a timer and the drain's observer.
    bool open = false, closed = false;
    double opened_wall = 0, closed_wall = 0;
    Clock::time_point opened{};
    std::string box_text;
    int rounds_handled = 0, thumbnails_handled = 0;
    int fewest_summary = count, fewest_model = count;
    std::string summary_at_fewest;
    window.drain_observer.event_handled = [&](const deskmora::UiEvent& event, double) {
      if (!open) return;
      rounds_handled += std::holds_alternative<deskmora::DevicesEvent>(event) ? 1 : 0;
      thumbnails_handled += std::holds_alternative<deskmora::ThumbnailEvent>(event) ? 1 : 0;
    };
    deskmora::ui::Timer watch;
    std::function<void()> look = [&] {
      const bool box = deskmora::ui::to_utf8(interp.call({"winfo", "exists", ".__tk__messagebox"}).get()) == "1";
      if (!open && box) {
        open = true;
        opened = Clock::now();
        opened_wall = lan_protocol::system_wall_seconds();
        try {
          box_text = deskmora::ui::to_utf8(interp.call({".__tk__messagebox.msg", "cget", "-text"}).get());
        } catch (const deskmora::ui::TclError&) {
          box_text = "(unreadable)";
        }
      }
      if (open && !closed) {
        const std::string summary = window.summary_var.get();
        const int shown = summary_online(summary);
        if (shown < fewest_summary || summary_at_fewest.empty()) {
          fewest_summary = shown;
          summary_at_fewest = summary;
        }
        fewest_model = std::min(fewest_model, classroom.counts().online);
        if (std::chrono::duration<double>(Clock::now() - opened).count() >= open_seconds) {
          closed = true;
          closed_wall = lan_protocol::system_wall_seconds();
          interp.try_call({".__tk__messagebox.ok", "invoke"});
          return;
        }
      }
      watch.start(100, look);
    };
    watch.start(100, look);
    interp.call({".actions.unlock", "invoke"});
    if (!pump([&] { return closed; }, open_seconds + 30)) {
      std::fprintf(stderr, "bench_open_result_box: the result box %s\n", open ? "never closed" : "never opened");
      status = 1;
    }
    window.drain_observer.event_handled = nullptr;

    std::size_t rounds_sent = 0, thumbnails_sent = 0;
    for (const lan_protocol::Object& line : console.sim().log_entries()) {
      const double t = wall(line);
      if (t < opened_wall || t > closed_wall) continue;
      if (text(line, "kind") == "discover") ++rounds_sent;
      if (text(line, "kind") == "http" && text(line, "target").rfind("/api/screen?width=640&", 0) == 0) {
        ++thumbnails_sent;
      }
    }
    const double seconds = closed_wall - opened_wall;
    std::printf("%d computers; the box \"%s\" left open %.1f s\n", count, box_text.c_str(), seconds);
    std::printf("  discovery rounds: %zu broadcasts reached the agents, %d results handled (goal: one every 4 s, "
                "%.0f)\n",
                rounds_sent, rounds_handled, seconds / 4);
    std::printf("  thumbnails: %zu asked for, %d handled (goal: every computer every 2 s, %.0f)\n", thumbnails_sent,
                thumbnails_handled, count * seconds / 2);
    std::printf("  online while open: the summary line at least %d (\"%s\"), the model at least %d, of %d\n",
                fewest_summary, summary_at_fewest.c_str(), fewest_model, count);
  }
  return status;
}
