// The classroom tools windows at their full size, on the UI thread (needs a
// display: run under scripts/with-xvfb):
//  - a seating-map refresh of 12 × 12 seats with 144 computers: in place
//    with nothing changed, in place with every seat's student changed, and
//    the full rebuild that destroys and re-creates all 144 buttons;
//  - opening the history window on a log of 500,000 lines (300 shown);
//  - opening the attendance window on a document of 60 dates × 40 rows,
//    which records today for 40 computers and saves the document first
//    (with and without the flush to disk).
// Each iteration includes Tk's idle work (geometry and redraw) that follows.
//   bench_tools [benchmark flags]
#include <benchmark/benchmark.h>
#include <tcl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/app/classroom/classroom_model.h"
#include "console/app/classroom/classroom_network.h"
#include "console/app/context/console_context.h"
#include "console/app/tools/attendance_window.h"
#include "console/app/tools/history_window.h"
#include "console/app/tools/seating_map.h"
#include "console/concurrency/thread_pool.h"
#include "console/platform/line_end.h"
#include "console/storage/activity_log.h"
#include "console/ui/theme.h"
#include "offline_console.h"
#include "support/no_flush_ops.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace deskmora;
using deskmora::testing::NoFlushOps;
using deskmora::testing::TempDir;

constexpr int kSeats = 144;
constexpr int kStudents = 40;
constexpr int kDates = 60;
constexpr std::size_t kLogLines = 500000;
const LocalTime kToday{2026, 3, 2, 9, 15, 0, 7 * 3600};


using bench::IdleTimers;
using bench::NoLiveViews;
using bench::NoNetwork;


std::unique_ptr<ui::Interp> interp;

DeviceRecord computer(int i, bool logged_in = true, const char* student = "ด.ญ. สมหญิง ใจงาม ") {
  DeviceRecord d;
  d.address = "10.20." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 10);
  d.computer_name = "LAB-PC" + std::to_string(i + 1);
  d.school_name = "โรงเรียนบ้านหนองบัว";
  d.room_name = "ห้องคอมพิวเตอร์ 1";
  d.student_name = logged_in ? student + std::to_string(i) : "";
  d.logged_in = logged_in;
  d.app_version = "3.3.3";
  d.device_id = "LAB-" + std::to_string(i);
  d.last_seen = 1000.0;
  return d;
}

// A console context over a store in `dir`, as the entry point builds one.
struct Console {
  explicit Console(const fs::path& dir, std::shared_ptr<FileOps> ops = system_file_ops())
      : store(dir, StoreOptions{[] { return kToday; }, std::move(ops)}),
        classroom(store, [] { return 1000.0; }),
        workers(1, "Deskmora"),
        context({*interp, timers, workers, events, store, classroom, network, closing}, TeacherConfig{}) {}

  IdleTimers timers;
  NoNetwork network;
  ShutdownSignal closing;
  UiEventBus events{closing};
  ClassroomStore store;
  ClassroomModel classroom;
  ThreadPool workers;
  ConsoleContext context;
  NoLiveViews live_views;
};

void serve_tk() {
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
  }
}

// Args: how many of the 144 students change between two refreshes (0, 6
// or all), or -1 for the full rebuild.
void BM_SeatingMapRefresh144(benchmark::State& state) {
  TempDir dir;
  Console console(dir.root(), std::make_shared<NoFlushOps>());
  std::vector<DeviceRecord> devices;
  TextMap seats;
  for (int i = 0; i < kSeats; ++i) {
    devices.push_back(computer(i));
    seats.set(std::to_string(i), devices.back().identity().text());
  }
  console.classroom.apply_round(devices);
  const std::string room_key = ClassroomStore::room_key(devices[0].school_name, devices[0].room_name);
  console.store.save_layout(room_key, 12, 12, seats);
  SeatingMapWindow map(console.context, RoomContext{devices[0].school_name, devices[0].room_name, room_key},
                       console.live_views);
  serve_tk();
  const auto changing = static_cast<int>(state.range(0));
  std::vector<DeviceRecord> other = devices;
  for (int i = 0; i < changing; ++i) other[static_cast<std::size_t>(i * kSeats / changing)] = computer(i * kSeats / changing, true, "Student ");
  bool flip = false;
  for (auto _ : state) {
    if (changing > 0) {
      state.PauseTiming();
      flip = !flip;
      console.classroom.apply_round(flip ? other : devices);
      state.ResumeTiming();
    }
    if (changing < 0) {
      map.rebuild();
    } else {
      map.refresh();
    }
    serve_tk();
  }
  // A 12 x 12 grid cuts the seats' texts; the tooltip has the whole.
  const std::string seat_143 = map.seat_tooltip(143).empty() ? map.seat_button(143).cget("-text") : map.seat_tooltip(143);
  if (seat_143.find("LAB-PC144") == std::string::npos) state.SkipWithError("seat 143 wrong");
  state.SetLabel(changing < 0 ? "rebuild" : "in place, " + std::to_string(changing) + " students changed");
}
BENCHMARK(BM_SeatingMapRefresh144)->Arg(0)->Arg(6)->Arg(kSeats)->Arg(-1)->Unit(benchmark::kMillisecond);

// One log of 500,000 entries of one to three computers each, made once.
const fs::path& big_log_dir() {
  static TempDir dir;
  static const bool made = [] {
    std::vector<DeviceRecord> devices;
    for (int i = 0; i < 200; ++i) devices.push_back(computer(i));
    std::mt19937 random(7);
    const LogAction actions[] = {LogAction::message, LogAction::lock, LogAction::unlock,
                                    LogAction::restart, LogAction::shutdown};
    std::ofstream out(dir.root() / AUDIT_FILE_NAME, std::ios::binary);
    std::string buffer;
    for (std::size_t i = 0; i < kLogLines; ++i) {
      const std::size_t first = random() % (devices.size() - 3);
      const std::span<const DeviceRecord> targets(devices.data() + first, 1 + random() % 3);
      const LocalTime t{2026, 1 + static_cast<int>(i / 50000), 1, 8, static_cast<int>(i / 60 % 60),
                        static_cast<int>(i % 60), 7 * 3600};
      buffer += audit_line(audit_entry(t, actions[i % 5], targets, "success",
                                       "สำเร็จ " + std::to_string(targets.size()) + " เครื่อง"),
                           LINE_END);
      if (buffer.size() > (1 << 20)) {
        out << buffer;
        buffer.clear();
      }
    }
    out << buffer;
    return true;
  }();
  (void)made;
  return dir.root();
}

void BM_OpenHistory500000Lines(benchmark::State& state) {
  Console console(big_log_dir());
  std::size_t rows = 0;
  for (auto _ : state) {
    auto window = std::make_unique<AuditHistoryWindow>(console.context);
    serve_tk();
    state.PauseTiming();
    rows = static_cast<std::size_t>(std::stoi(interp->call({"llength", window->table().call({"children", ""})}).str()));
    window.reset();
    serve_tk();
    state.ResumeTiming();
  }
  if (rows != 300) state.SkipWithError("expected 300 rows");
  state.counters["log_MB"] = static_cast<double>(fs::file_size(big_log_dir() / AUDIT_FILE_NAME)) / 1e6;
}
BENCHMARK(BM_OpenHistory500000Lines)->Unit(benchmark::kMillisecond);

// Args: whether the store flushes its save to disk.
void BM_OpenAttendance60x40(benchmark::State& state) {
  TempDir dir;
  const bool flush = state.range(0) != 0;
  Console console(dir.root(), flush ? system_file_ops() : std::make_shared<NoFlushOps>());
  std::vector<DeviceRecord> class_of_40;
  for (int i = 0; i < kStudents; ++i) class_of_40.push_back(computer(i));
  console.classroom.apply_round(class_of_40);
  // 59 earlier school days and today, 40 students each.
  for (int day = 0; day < kDates - 1; ++day)
    console.store.record_attendance(class_of_40, LocalTime{2026, 1 + day / 28, 1 + day % 28, 8, 0, 0, 7 * 3600});
  console.store.record_attendance(class_of_40, LocalTime{2026, 3, 2, 8, 0, 0, 7 * 3600});
  const std::string room_key = ClassroomStore::room_key(class_of_40[0].school_name, class_of_40[0].room_name);
  std::string summary;
  for (auto _ : state) {
    auto window = std::make_unique<AttendanceWindow>(console.context, room_key);
    serve_tk();
    state.PauseTiming();
    summary = window->summary_var.get();
    window.reset();
    serve_tk();
    state.ResumeTiming();
  }
  if (summary != "พบผู้เรียน 40 คน") state.SkipWithError(("unexpected summary: " + summary).c_str());
  state.counters["file_KB"] = static_cast<double>(fs::file_size(console.store.path())) / 1e3;
  state.SetLabel(flush ? "save flushed to disk" : "save not flushed");
}
BENCHMARK(BM_OpenAttendance60x40)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (std::getenv("DISPLAY") == nullptr) {
    std::cerr << "bench_tools: needs a display (run under scripts/with-xvfb)\n";
    return 2;
  }
  Tcl_FindExecutable(argv[0]);
  interp = ui::Interp::create_tk("Deskmora");
  ui::apply_named_fonts(*interp);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  interp.reset();
  return 0;
}
