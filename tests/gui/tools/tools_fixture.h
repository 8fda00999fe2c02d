// The classroom tools over a console context the test builds itself, as the
// entry point builds it but without the main window: a private data
// directory, timers on a clock the test moves, a monotonic clock and a local
// clock it sets, and a recorder in place of the live view.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/app/classroom/classroom_model.h"
#include "console/app/context/console_context.h"
#include "console/app/tools/classroom_tools.h"
#include "console/concurrency/thread_pool.h"
#include "console/storage/classroom_store.h"
#include "console/ui/theme.h"
#include "support/classroom_fakes.h"
#include "support/gui_harness.h"
#include "support/manual_timers.h"
#include "support/test_context.h"
#include "tools_dialogs.h"

namespace deskmora::testing {

using namespace std::chrono_literals;

// The platform's file operations, except that renames fail while `failing`
// is set: the store's saves and exports then fail as on a full disk.
class FailingRenames : public FileOps {
 public:
  void rename_over(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (failing) throw std::filesystem::filesystem_error("rename", from, std::make_error_code(std::errc::no_space_on_device));
    FileOps::rename_over(from, to);
  }
  bool failing = false;
};

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override { build(); }

  void TearDown() override {
    tools.reset();
    context.reset();
    workers.reset();
    classroom.reset();
    store.reset();
    interp.reset();
  }

  // (Re)builds everything over the data directory; `ops` replaces the
  // store's file operations (to make its writes fail).
  void build(std::shared_ptr<FileOps> ops = nullptr) {
    TearDown();
    interp = make_tk_interp();
    ui::apply_named_fonts(*interp);
    StoreOptions options;
    options.clock = [this] { return today; };
    if (ops) options.file_ops = std::move(ops);
    store = std::make_unique<ClassroomStore>(data.data_dir(), options);
    classroom = std::make_unique<ClassroomModel>(*store, [this] { return now; });
    workers = make_test_workers(closing, 2);
    context = make_test_context(*interp, timers, *workers, events, *store, *classroom, network, closing, TeacherConfig{});
    tools = std::make_unique<ClassroomTools>(*context, opener);
  }

  // One discovery round's answers, received now.
  void discovered(std::vector<DeviceRecord> devices) {
    for (DeviceRecord& device : devices) device.last_seen = now;
    classroom->apply_round(std::move(devices));
  }

  // Computers 1..count of "School" / "Lab 1", every one logged in.
  static std::vector<DeviceRecord> lab(int count) {
    std::vector<DeviceRecord> devices;
    for (int n = 1; n <= count; ++n) devices.push_back(make_device(n, 0));
    return devices;
  }

  // What the store would read back from classroom.json now.
  Layout stored_layout(const std::string& room_key) const {
    return ClassroomStore(data.data_dir()).get_layout(room_key);
  }
  bool layout_stored(const std::string& room_key) const {
    const ClassroomStore reread(data.data_dir());
    const lan_protocol::Value* layouts = reread.data().find("layouts");
    return layouts && layouts->is_object() && layouts->as_object().contains(room_key);
  }

  static std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // With DESKMORA_SCREENSHOT_DIR set, `window` as it stands, photographed
  // there as `name` (for the documentation).
  void screenshot(const ui::Widget& window, const char* name) {
    const char* dir = std::getenv("DESKMORA_SCREENSHOT_DIR");
    if (dir == nullptr) return;
    ManualTimers::serve_tk();
    pump_for(std::chrono::milliseconds(300));
    const std::string geometry = window.winfo("width") + "x" + window.winfo("height") + "+" + window.winfo("rootx") +
                                 "+" + window.winfo("rooty");
    const std::string command =
        "import -window root -crop " + geometry + " +repage '" + (std::filesystem::path(dir) / name).string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  std::string tk(std::initializer_list<ui::TclObj> words) { return tcl(*interp, words); }
  std::string cget(const ui::Widget& widget, std::string_view option) { return widget.cget(option); }
  // The window's size once Tk has placed it.
  std::string geometry_of(const ui::Widget& window) {
    ManualTimers::serve_tk();
    return widget_size(window);
  }
  std::string widget_size(const ui::Widget& widget) {
    return widget.winfo("width") + "x" + widget.winfo("height");
  }
  bool mapped(const ui::Widget& widget) {
    ManualTimers::serve_tk();
    return widget.exists() && widget.winfo("ismapped") == "1";
  }

  TempDir data;
  ManualTimers timers;
  FakeNetwork network;
  ShutdownSignal closing;
  UiEventBus events{closing, post_to_this_thread()};
  std::unique_ptr<ui::Interp> interp;
  std::unique_ptr<ClassroomStore> store;
  std::unique_ptr<ClassroomModel> classroom;
  std::unique_ptr<ThreadPool> workers;
  std::unique_ptr<ConsoleContext> context;
  std::unique_ptr<ClassroomTools> tools;
  double now = 1000.0;                         // the monotonic clock of freshness
  LocalTime today{2026, 2, 3, 8, 30, 0, 7 * 3600};  // the local clock of the store
  std::vector<DeviceKey> live_views;           // keys the seating map opened
  // Notes the live views the seating map opens.
  struct RecordingOpener final : LiveViewOpener {
    explicit RecordingOpener(std::vector<DeviceKey>& opened) : keys(opened) {}
    void open(const DeviceRecord& device) override { keys.push_back(device.key()); }
    std::vector<DeviceKey>& keys;
  } opener{live_views};
};

}  // namespace deskmora::testing
