// The real main window over a console context built by the test: a private
// data directory, timers on a clock the test moves, a monotonic clock it sets,
// and a fake network, so a lesson runs without a packet sent or a second
// waited.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/app/classroom/thumbnail_cycle.h"
#include "console/app/context/console_context.h"
#include "console/app/main_window/main_window.h"
#include "console/concurrency/thread_pool.h"
#include "console/config/teacher_config.h"
#include "console/storage/classroom_store.h"
#include "support/classroom_fakes.h"
#include "support/gui_harness.h"
#include "support/manual_timers.h"
#include "support/test_context.h"

namespace deskmora::testing {

using namespace std::chrono_literals;

inline TeacherConfig keyed_config(int cards_per_row = DEFAULT_CARDS_PER_ROW) {
  TeacherConfig config;
  config.access_key_hash = TEST_KEY_HASH;
  config.cards_per_row = cards_per_row;
  return config;
}

class ConsoleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Held fetches must end, or the pool waits for them.
    network.release_all();
    window.reset();
    workers.reset();
    context.reset();
    classroom.reset();
    store.reset();
    interp.reset();
  }

  // Writes config.json before the window reads it.
  void store_config(const TeacherConfig& config) { save_config(config, data.data_dir()); }

  // What the window's context talks through: the fake agents, unless a
  // fixture puts the real client in front of simulated ones.
  virtual ClassroomNetwork& context_network() { return network; }

  // Builds the window over what config.json holds (nothing stored: no key,
  // so it will ask for one) and waits until it is mapped.
  void open_window() {
    interp = make_tk_interp();
    store = std::make_unique<ClassroomStore>(data.data_dir());
    workers = make_test_workers(closing);
    classroom = std::make_unique<ClassroomModel>(*store, [this] { return now; });
    context = make_test_context(*interp, timers, *workers, events, *store, *classroom, context_network(), closing,
                                load_config(data.data_dir()));
    window = std::make_unique<Deskmora>(*context);
    window->grid().after_layout = [this] { layouts.push_back(timers.now_ms()); };
    // Every card at once, whatever the machine: tests of the slices set less.
    window->grid().slice_budget = std::chrono::hours(1);
    ASSERT_TRUE(pump_until([&] { return tk({"winfo", "ismapped", "."}) == "1"; }));
    ManualTimers::serve_tk();
  }

  // The usual start: a stored key, so no prompt comes at 150 ms.
  void open_window_with_key(int cards_per_row = DEFAULT_CARDS_PER_ROW) {
    store_config(keyed_config(cards_per_row));
    open_window();
  }

  // Drains the queue, as a wake-up from a push would, until `done` holds (workers
  // report on their own time, so this waits for them on the wall clock).
  // What the drain left for right after it (a result box) runs too.
  bool drain_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms) {
    return pump_until([&] {
      window->drain_events();
      timers.advance(0ms);
      return done();
    }, timeout);
  }

  // Drains until every screen request under way has reported and been handled.
  bool wait_thumbnails_done(std::chrono::milliseconds timeout = 5000ms) {
    return drain_until([&] {
      if (events.size() != 0) return false;
      for (const auto& [key, entry] : window->classroom().devices()) {
        if (entry.screen.pending()) return false;
      }
      return true;
    }, timeout);
  }

  // A screen picture for `key` as a worker delivers it: rendered at the
  // card's picture size when the card is in view now, else only checked.
  void deliver_picture(const DeviceKey& key, std::string jpeg) {
    const CardLayoutMetrics metrics = window->grid().metrics();
    const bool in_view = window->grid().in_view_test()(key);
    window->handle_event(prepare_thumbnail(window->classroom().pictures(), key, std::move(jpeg),
                                           in_view ? ui::Size{metrics.image_width, metrics.image_height} : ui::Size{}));
  }

  std::string read_config_file() const { return read_text(data.data_dir() / "config.json"); }

  static std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::string tk(std::initializer_list<ui::TclObj> words) { return tcl(*interp, words); }

  std::vector<DeviceKey> table_keys() const {
    std::vector<DeviceKey> keys;
    for (const auto& entry : window->classroom().devices()) keys.push_back(entry.first);
    return keys;
  }

  const DeviceEntry* entry(const DeviceKey& key) const { return window->classroom().find(key); }
  DeviceCard* card_of(const DeviceKey& key) const { return window->grid().card(key); }
  std::size_t card_count() const { return window->grid().cards().size(); }

  std::string status_of(const DeviceKey& key) const {
    DeviceCard* card = card_of(key);
    return card == nullptr ? "<no card>" : card->parts().status.get();
  }
  // The colour the status line is drawn in.
  std::string status_colour_of(const DeviceKey& key) const {
    DeviceCard* card = card_of(key);
    return card == nullptr ? "<no card>" : card->parts().status_label.cget("-fg");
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
  std::unique_ptr<Deskmora> window;
  double now = 1000.0;  // the monotonic clock that freshness reads
  std::vector<std::int64_t> layouts;  // the timers' clock at each layout
};

}  // namespace deskmora::testing
