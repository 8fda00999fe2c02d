// Device tracking in the real window: the device table, the store calls,
// stale computers, the summary and selection lines, and the discovery cycle.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/storage/local_time.h"
#include "support/dialog_driver.h"
#include "tracking/tracking_fixture.h"

namespace deskmora::testing {
namespace {

const std::string kOnline1 = "ออนไลน์ 1 เครื่อง • นักเรียนล็อกอิน 1 คน";
const std::string kError = "ค้นหาเครื่องในวง LAN ไม่สำเร็จ: Network is unreachable";

std::string count_line(int online, int logged_in) {
  return "ออนไลน์ " + std::to_string(online) + " เครื่อง • นักเรียนล็อกอิน " + std::to_string(logged_in) + " คน";
}

struct SummaryCase {
  const char* name;
  std::vector<double> ages;  // one computer per age, all logged in except where noted
  std::vector<bool> logged_in;
  std::string error;  // last_discovery_error
  std::string expected;
};

class SummaryTest : public TrackingTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryTest, CountsComputersSeenWithinTenSecondsAndShowsTheErrorOnlyWhenNoneIs) {
  const SummaryCase& row = GetParam();
  open_window();
  std::vector<DeviceRecord> round;
  for (std::size_t i = 0; i < row.ages.size(); ++i) {
    round.push_back(make_device(static_cast<int>(i) + 1, now - row.ages[i], row.logged_in[i]));
  }
  window->apply_devices(round);
  window->last_discovery_error = row.error;
  window->update_summary();
  EXPECT_EQ(window->summary_var.get(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SummaryTest,
    ::testing::Values(
        SummaryCase{"exactly_ten_seconds_is_online", {10.0}, {true}, "", count_line(1, 1)},
        SummaryCase{"over_ten_seconds_is_not", {10.5}, {true}, "", count_line(0, 0)},
        SummaryCase{"logged_out_counted_online_only", {1.0, 2.0}, {true, false}, "", count_line(2, 1)},
        SummaryCase{"error_hidden_while_one_is_online", {9.0, 11.0}, {true, true}, kError, count_line(1, 1)},
        SummaryCase{"error_shown_when_none_is_online", {11.0}, {true}, kError, kError},
        SummaryCase{"error_shown_with_an_empty_table", {}, {}, kError, kError}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(TrackingTest, FailingDiscoveryShowsTheCountWhileAComputerIsRecentThenTheError) {
  // Every round fails, the window's own ones as well.
  network.set_discovery_error(kError);
  open_window();
  window->apply_devices({make_device(1, now - 9.0)});
  window->events.push({EVENT_DISCOVERY_ERROR, DiscoveryErrorEvent{kError}});
  settle();
  EXPECT_EQ(window->last_discovery_error, kError);
  EXPECT_EQ(window->summary_var.get(), kOnline1);
  now += 2.0;
  window->update_summary();
  EXPECT_EQ(window->summary_var.get(), kError);
  // A failed round removes nothing, however old the computer is.
  now += 60.0;
  window->events.push({EVENT_DISCOVERY_ERROR, DiscoveryErrorEvent{kError}});
  settle();
  EXPECT_EQ(window->devices.size(), 1u);
  EXPECT_EQ(window->cards.size(), 1u);
  // The next successful round clears the error.
  window->events.push({EVENT_DEVICES, std::vector<DeviceRecord>{make_device(2, now)}});
  settle();
  EXPECT_EQ(window->last_discovery_error, "");
  EXPECT_EQ(window->summary_var.get(), kOnline1);
}

TEST_F(TrackingTest, SelectionLineCountsOnlySelectedComputersStillInTheTable) {
  open_window();
  window->apply_devices({make_device(1, now), make_device(2, now)});
  window->selected_keys = {make_device(1, now).key(), "10.9.9.9:47832"};
  window->update_summary();
  EXPECT_EQ(window->selection_var.get(), "เลือกไว้ 1 เครื่อง");
  window->selected_keys = {"10.9.9.9:47832"};
  window->update_summary();
  EXPECT_EQ(window->selection_var.get(), "ไม่ได้เลือก: คำสั่งจะใช้กับทั้งห้อง");
}

TEST_F(TrackingTest, TableKeepsFirstAddedOrderAndAReturningKeyGoesLast) {
  open_window();
  const std::string a = make_device(1, 0).key(), b = make_device(2, 0).key(), c = make_device(3, 0).key(),
                    d = make_device(4, 0).key();
  window->apply_devices({make_device(1, now - 3), make_device(2, now - 3), make_device(3, now - 3)});
  EXPECT_EQ(table_keys(), (std::vector<std::string>{a, b, c}));

  // A known key answering again keeps its place; its record is replaced as
  // a whole and its last_seen is the time of applying.
  now += 1.0;
  DeviceRecord renamed = make_device(1, now - 0.7);
  renamed.student_name = "Somchai";
  window->apply_devices({make_device(4, now - 0.5), renamed});
  EXPECT_EQ(table_keys(), (std::vector<std::string>{a, b, c, d}));
  EXPECT_EQ(window->devices.find(a)->student_name, "Somchai");
  EXPECT_DOUBLE_EQ(window->devices.find(a)->last_seen, now);
  // A new key keeps the time at which its reply came.
  EXPECT_DOUBLE_EQ(window->devices.find(d)->last_seen, now - 0.5);

  // b goes stale, then comes back: at the end.
  now += 26.0;
  window->apply_devices({make_device(1, now), make_device(3, now), make_device(4, now)});
  EXPECT_EQ(table_keys(), (std::vector<std::string>{a, c, d}));
  window->apply_devices({make_device(2, now)});
  EXPECT_EQ(table_keys(), (std::vector<std::string>{a, c, d, b}));
  EXPECT_EQ(window->cards.size(), 4u);
}

struct StaleCase {
  const char* name;
  double age;
  bool kept;
};

class StaleTest : public TrackingTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleTest, ComputersUnseenForMoreThan25SecondsLeaveWithEverythingOfTheirs) {
  const StaleCase& row = GetParam();
  open_window();
  DeviceRecord device = make_device(1, now);
  const std::string key = device.key();
  window->apply_devices({device});
  ASSERT_EQ(window->cards.count(key), 1u);
  const std::string frame = window->cards[key]->frame.path();
  window->selected_keys.insert(key);
  window->pending_thumbnails.insert(key);
  window->thumbnail_sources[key] = std::make_shared<const std::string>();

  // An empty round still removes stale computers.
  now += row.age;
  window->apply_devices({});
  EXPECT_EQ(window->devices.contains(key), row.kept);
  EXPECT_EQ(window->cards.count(key), row.kept ? 1u : 0u);
  EXPECT_EQ(window->thumbnail_sources.count(key), row.kept ? 1u : 0u);
  EXPECT_EQ(window->pending_thumbnails.count(key), row.kept ? 1u : 0u);
  EXPECT_EQ(window->selected_keys.count(key), row.kept ? 1u : 0u);
  // Its frame is gone from the grid too.
  EXPECT_EQ(tcl(*interp, {"winfo", "exists", frame}), row.kept ? "1" : "0");
}

INSTANTIATE_TEST_SUITE_P(Rows, StaleTest,
                         ::testing::Values(StaleCase{"age_25_0_stays", 25.0, true},
                                           StaleCase{"age_25_5_goes", 25.5, false},
                                           StaleCase{"age_24_stays", 24.0, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(TrackingTest, DevicesAreRememberedEveryRoundAndAttendanceAtMostEvery30Seconds) {
  open_window();
  const std::filesystem::path file = data.data_dir() / "classroom.json";
  // A round without computers gives the store nothing.
  window->apply_devices({});
  EXPECT_FALSE(std::filesystem::exists(file));

  // (clock, whether this round records attendance)
  struct Round {
    double at;
    bool records;
  };
  const Round rounds[] = {{20.0, false}, {40.0, true}, {44.0, false}, {69.9, false}, {70.0, true}, {99.0, false},
                          {100.0, true}};
  double last_recorded = 0.0;
  for (const Round& round : rounds) {
    now = round.at;
    window->apply_devices({make_device(1, now), make_device(2, now, false)});
    if (round.records) last_recorded = round.at;
    EXPECT_DOUBLE_EQ(window->last_attendance_save, last_recorded) << "round at " << round.at;
  }
  std::string saved = read_file(file);
  EXPECT_NE(saved.find("device-1"), std::string::npos);
  EXPECT_NE(saved.find("device-2"), std::string::npos);
  std::vector<TextMap> rows = window->store.attendance_rows(date_text(local_now()));
  ASSERT_EQ(rows.size(), 1u) << "only the logged-in student";
  EXPECT_EQ(rows[0].get("student_name"), "Student 1");
}

TEST_F(TrackingTest, AStoreThatCannotBeWrittenNeitherStopsTheRoundNorTheDrain) {
  open_window();
  // The data directory replaced by a file: every save fails.
  std::filesystem::remove_all(data.data_dir());
  std::ofstream(data.data_dir()) << "not a directory";
  now = 100.0;
  window->events.push({EVENT_DEVICES, std::vector<DeviceRecord>{make_device(1, now)}});
  window->events.push({EVENT_DISCOVERY_ERROR, DiscoveryErrorEvent{kError}});
  settle();
  EXPECT_EQ(window->cards.size(), 1u);
  EXPECT_EQ(window->last_discovery_error, kError) << "the event behind the failed write was handled";
  EXPECT_EQ(window->summary_var.get(), kOnline1);
}

// --- the discovery cycle

TEST_F(TrackingTest, DiscoveryStartsAt250msAndRepeatsEvery4Seconds) {
  network.set_devices({make_device(1, now)});
  auto started = std::chrono::steady_clock::now();
  open_window();
  ASSERT_TRUE(pump_until([&] { return network.discover_times().size() >= 2; }, 6000ms));
  auto times = network.discover_times();
  EXPECT_GE(times[0] - started, 250ms);
  EXPECT_GE(times[1] - times[0], 3900ms);
  EXPECT_LT(times[1] - times[0], 4800ms);
  EXPECT_EQ(window->cards.size(), 1u);
  EXPECT_TRUE(window->discovery_attempt_pending());
}

TEST_F(TrackingTest, AHandlerHoldingTheDrainFor6SecondsDoesNotStopDiscovery) {
  network.set_devices({make_device(1, now)});
  open_window();
  // Like a result box: a nested event loop inside a handler, during which
  // timers run but the queue is not drained.
  bool held = false;
  window->event_handlers()["hold"] = [&](const std::any&) {
    held = true;
    pump_for(6000ms);
  };
  ASSERT_TRUE(pump_until([&] { return !network.discover_times().empty(); }, 3000ms));
  window->events.push({"hold", {}});
  ASSERT_TRUE(pump_until([&] { return held; }, 2000ms));
  std::size_t before = network.discover_times().size();
  // The round started during the hold could not be handled within 4 s; the
  // periodic attempt goes on and the next round starts once it is handled.
  ASSERT_TRUE(pump_until([&] { return network.discover_times().size() >= before + 2; }, 15000ms))
      << "discovery stopped after the drain was held";
  EXPECT_TRUE(window->discovery_attempt_pending());
}

TEST_F(TrackingTest, FivePressesOfSearchAgainLeaveOnePeriodicAttempt) {
  network.set_devices({make_device(1, now)});
  open_window();
  ASSERT_TRUE(pump_until([&] { return !network.discover_times().empty(); }, 3000ms));
  settle();
  std::size_t timers = window->pending_timer_count();
  const std::string button = ".header.refresh";
  ASSERT_EQ(tcl(*interp, {"winfo", "exists", button}), "1");
  std::size_t first = network.discover_times().size();
  for (int press = 0; press < 5; ++press) tcl(*interp, {button, "invoke"});
  EXPECT_EQ(window->pending_timer_count(), timers);
  EXPECT_TRUE(window->discovery_attempt_pending());
  // The first press started a round at once; the other four found it running.
  EXPECT_TRUE(window->discovery_running);
  pump_for(8500ms);
  auto times = network.discover_times();
  ASSERT_GE(times.size(), first + 2);
  for (std::size_t i = first; i + 1 < times.size(); ++i) {
    EXPECT_GE(times[i + 1] - times[i], 2500ms) << "a second rhythm of attempts between rounds " << i << " and "
                                               << i + 1;
  }
  EXPECT_LE(times.size() - first, 3u) << "the press and the periodic attempts at 4 s steps";
}

TEST_F(TrackingTest, WithoutAKeyNoAttemptIsArmedAndNothingIsDiscovered) {
  open_window(false);
  // The first-start prompt comes at 150 ms and is cancelled; the attempt at
  // 250 ms is turned away and arms nothing, and so is the button.
  DialogDriver driver(*interp, {cancel()});
  ASSERT_TRUE(pump_until([&] { return driver.done(); }, 5000ms));
  pump_for(400ms);
  EXPECT_FALSE(window->discovery_attempt_pending());
  window->refresh_discovery();
  EXPECT_FALSE(window->discovery_attempt_pending());
  EXPECT_FALSE(window->discovery_running);
  EXPECT_TRUE(network.discover_times().empty());
}

}  // namespace
}  // namespace deskmora::testing
