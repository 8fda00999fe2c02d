// The "ทั้งห้อง" layout of 40 cards on the UI thread after the window's
// size changed (needs a display: run under scripts/with-xvfb on a screen of
// at least 1920 x 1080): the window goes from one of 1366 x 768 and
// 1920 x 1080 into the other (/0 into 1366 x 768, /1 into 1920 x 1080; the
// view's new size reaches the grid first, unmeasured), then one iteration is
// the layout that finds the cards' size for the room, resizes the 40 cards,
// renders the pictures of those in view from their 640 x 360 screens, and
// Tk's idle work (geometry and redraw) that follows.
//   bench_room_layout [benchmark flags]
#include <benchmark/benchmark.h>
#include <tcl.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "console/app/classroom/classroom_model.h"
#include "console/app/classroom/classroom_network.h"
#include "console/app/context/console_context.h"
#include "console/app/main_window/main_window.h"
#include "console/concurrency/thread_pool.h"
#include "console/config/teacher_config.h"
#include "desktop_picture.h"
#include "offline_console.h"
#include "support/no_flush_ops.h"
#include "support/temp_dir.h"

namespace {

using namespace deskmora;
using deskmora::testing::NoFlushOps;
using deskmora::testing::TempDir;

constexpr int kComputers = 40;

using bench::IdleTimers;
using bench::NoNetwork;

std::unique_ptr<ui::Interp> interp;

DeviceRecord computer(int i) {
  DeviceRecord d;
  d.address = "10.20.0." + std::to_string(i + 10);
  d.computer_name = "LAB-PC" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
  d.school_name = "โรงเรียนบ้านหนองบัว";
  d.room_name = "ห้องคอมพิวเตอร์ 1";
  d.student_name = i % 4 == 0 ? "" : "ด.ญ. สมหญิง ใจงาม " + std::to_string(i);
  d.logged_in = i % 4 != 0;
  d.app_version = "3.3.3";
  d.device_id = "LAB-" + std::to_string(i);
  d.last_seen = 1000.0;
  return d;
}

void serve_tk() {
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
  }
}

// The main window on the root window, made once: destroying the root ends
// the Tk application, so every run of the benchmark shares it.
struct RoomConsole {
  RoomConsole()
      : store(dir.root(), no_flush()),
        classroom(store, [] { return 1000.0; }),
        workers(1, "Deskmora"),
        context({*interp, timers, workers, events, store, classroom, network, closing}, whole_room()),
        window(context) {
    window.grid().slice_budget = std::chrono::milliseconds(10000);  // every card at once
    std::vector<DeviceRecord> devices;
    for (int i = 0; i < kComputers; ++i) devices.push_back(computer(i));
    window.apply_devices(devices);
    const auto screen = std::make_shared<const std::string>(bench::encode_jpeg(bench::desktop(640, 360), 50));
    for (const DeviceRecord& device : devices) classroom.find(device.key())->screen.arrived(screen, false);
  }
  static StoreOptions no_flush() {
    StoreOptions options;
    options.file_ops = std::make_shared<NoFlushOps>();
    return options;
  }
  static TeacherConfig whole_room() {
    TeacherConfig config;
    config.cards_per_row = CARDS_PER_ROW_WHOLE_ROOM;
    return config;
  }

  TempDir dir;
  IdleTimers timers;
  NoNetwork network;
  ShutdownSignal closing;
  UiEventBus events{closing};
  ClassroomStore store;
  ClassroomModel classroom;
  ThreadPool workers;
  ConsoleContext context;
  Deskmora window;
};
std::unique_ptr<RoomConsole> console;

const char* const SIZES[] = {"1366x768", "1920x1080"};

// Brings the window to `size` and lets the grid lay the room out for it.
void settle_at(Deskmora& window, const char* size) {
  interp->call({"wm", "geometry", ".", size});
  serve_tk();
  window.layout_cards();
  interp->call({"update", "idletasks"});
}

// One resize into SIZES[range(0)] from the other size: the layout at the
// other size is untimed.
void BM_WholeRoomLayout40Cards(benchmark::State& state) {
  if (!console) console = std::make_unique<RoomConsole>();
  Deskmora& window = console->window;
  const int into = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    settle_at(window, SIZES[1 - into]);
    interp->call({"wm", "geometry", ".", SIZES[into]});
    serve_tk();
    state.ResumeTiming();
    window.layout_cards();
    interp->call({"update", "idletasks"});
  }
  state.SetLabel(std::string("into ") + SIZES[into]);
  state.counters["columns"] = window.grid().columns();
  state.counters["card_px"] = window.grid().metrics().card_width;
}
BENCHMARK(BM_WholeRoomLayout40Cards)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (std::getenv("DISPLAY") == nullptr) {
    std::cerr << "bench_room_layout: needs a display (run under scripts/with-xvfb)\n";
    return 2;
  }
  Tcl_FindExecutable(argv[0]);
  interp = ui::Interp::create_tk("Deskmora");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  console.reset();
  interp.reset();
  return 0;
}
