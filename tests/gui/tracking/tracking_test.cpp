// Device tracking in the real window: the device table, the store calls,
// stale computers, the summary and selection lines, and the discovery cycle.
#include <filesystem>
#include <fstream>
#include <functional>
#include "support/console_fixture.h"
#include "support/dialog_driver.h"

namespace deskmora::testing {
namespace {

const std::string kOnline1 = "ออนไลน์ 1 เครื่อง • นักเรียนล็อกอิน 1 คน";
const std::string kError = "ค้นหาเครื่องในวง LAN ไม่สำเร็จ: Network is unreachable";
// As the teacher reads it.
const std::string kShownError =
    "ค้นหาเครื่องในวง LAN ไม่สำเร็จ: เข้าถึงเครือข่ายไม่ได้ (ตรวจสอบสาย LAN หรือ Wi-Fi ของเครื่องครู)";

std::string count_line(int online, int logged_in) {
  return "ออนไลน์ " + std::to_string(online) + " เครื่อง • นักเรียนล็อกอิน " + std::to_string(logged_in) + " คน";
}

struct SummaryCase {
  const char* name;
  std::vector<double> ages;  // one computer per age, all logged in except where noted
  std::vector<bool> logged_in;
  std::string error;  // the last round's failure
  std::string expected;
};

void PrintTo(const SummaryCase& row, std::ostream* out) { *out << row.name; }

class SummaryTest : public ConsoleTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryTest, CountsComputersSeenWithinTenSecondsAndShowsTheErrorOnlyWhenNoneIs) {
  const SummaryCase& row = GetParam();
  open_window_with_key();
  std::vector<DeviceRecord> round;
  for (std::size_t i = 0; i < row.ages.size(); ++i) {
    round.push_back(make_device(static_cast<int>(i) + 1, now - row.ages[i], row.logged_in[i]));
  }
  window->apply_devices(round);
  if (!row.error.empty()) window->handle_event(DiscoveryErrorEvent{row.error});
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
        SummaryCase{"error_shown_when_none_is_online", {11.0}, {true}, kError, kShownError},
        SummaryCase{"error_shown_with_an_empty_table", {}, {}, kError, kShownError}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ConsoleTest, FailingDiscoveryShowsTheCountWhileAComputerIsRecentThenTheError) {
  // Every round fails, the window's own ones as well.
  network.set_discovery_error(kError);
  open_window_with_key();
  window->apply_devices({make_device(1, now - 9.0)});
  events.push(DiscoveryErrorEvent{kError});
  ASSERT_TRUE(drain_until([&] { return events.size() == 0; }));
  EXPECT_EQ(window->discovery().last_error(), kError);
  EXPECT_EQ(window->summary_var.get(), kOnline1);
  now += 2.0;
  window->update_summary();
  EXPECT_EQ(window->summary_var.get(), kShownError);
  // A failed round removes nothing, however old the computer is.
  now += 60.0;
  events.push(DiscoveryErrorEvent{kError});
  ASSERT_TRUE(drain_until([&] { return events.size() == 0; }));
  EXPECT_EQ(window->classroom().devices().size(), 1u);
  EXPECT_EQ(card_count(), 1u);
  // The next successful round clears the error.
  events.push(DevicesEvent{{make_device(2, now)}});
  ASSERT_TRUE(drain_until([&] { return events.size() == 0; }));
  EXPECT_EQ(window->discovery().last_error(), "");
  EXPECT_EQ(window->summary_var.get(), kOnline1);
}

TEST_F(ConsoleTest, SelectionLineCountsOnlySelectedComputersStillInTheTable) {
  open_window_with_key();
  window->apply_devices({make_device(1, now), make_device(2, now)});
  window->classroom().set_selected(make_device(1, now).key(), true);
  window->classroom().set_selected(DeviceKey("10.9.9.9:47832"), true);
  window->update_summary();
  EXPECT_EQ(window->selection_var.get(), "เลือกไว้ 1 เครื่อง");
  window->classroom().set_selected(make_device(1, now).key(), false);
  window->update_summary();
  EXPECT_EQ(window->selection_var.get(), "ไม่ได้เลือก: คำสั่งจะใช้กับทั้งห้อง");
}

TEST_F(ConsoleTest, TableKeepsFirstAddedOrderAndAReturningKeyGoesLast) {
  open_window_with_key();
  const DeviceKey a = make_device(1, 0).key(), b = make_device(2, 0).key(), c = make_device(3, 0).key(),
                    d = make_device(4, 0).key();
  window->apply_devices({make_device(1, now - 3), make_device(2, now - 3), make_device(3, now - 3)});
  EXPECT_EQ(table_keys(), (std::vector<DeviceKey>{a, b, c}));

  // A known key answering again keeps its place; its record is replaced as
  // a whole and its last_seen is the time of applying.
  now += 1.0;
  DeviceRecord renamed = make_device(1, now - 0.7);
  renamed.student_name = "Somchai";
  window->apply_devices({make_device(4, now - 0.5), renamed});
  EXPECT_EQ(table_keys(), (std::vector<DeviceKey>{a, b, c, d}));
  EXPECT_EQ(entry(a)->record.student_name, "Somchai");
  EXPECT_DOUBLE_EQ(entry(a)->record.last_seen, now);
  // A new key keeps the time at which its reply came.
  EXPECT_DOUBLE_EQ(entry(d)->record.last_seen, now - 0.5);

  // b goes stale, then comes back: at the end.
  now += 26.0;
  window->apply_devices({make_device(1, now), make_device(3, now), make_device(4, now)});
  EXPECT_EQ(table_keys(), (std::vector<DeviceKey>{a, c, d}));
  window->apply_devices({make_device(2, now)});
  EXPECT_EQ(table_keys(), (std::vector<DeviceKey>{a, c, d, b}));
  EXPECT_EQ(card_count(), 4u);
}

struct StaleCase {
  const char* name;
  double age;
  bool kept;
};

void PrintTo(const StaleCase& row, std::ostream* out) { *out << row.name; }

class StaleTest : public ConsoleTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleTest, ComputersUnseenForMoreThan25SecondsLeaveWithEverythingOfTheirs) {
  const StaleCase& row = GetParam();
  open_window_with_key();
  DeviceRecord device = make_device(1, now);
  const DeviceKey key = device.key();
  window->apply_devices({device});
  ASSERT_NE(card_of(key), nullptr);
  const std::string frame = card_of(key)->parts().frame.path();
  window->classroom().set_selected(key, true);
  window->classroom().find(key)->screen.arrived(std::make_shared<const std::string>(), false);
  window->classroom().find(key)->screen.request_sent(now);

  // An empty round still removes stale computers.
  now += row.age;
  window->apply_devices({});
  EXPECT_EQ(entry(key) != nullptr, row.kept);
  EXPECT_EQ(card_of(key) != nullptr, row.kept);
  EXPECT_EQ(window->classroom().is_selected(key), row.kept);
  if (row.kept) {
    EXPECT_TRUE(entry(key)->screen.pending());
    EXPECT_NE(entry(key)->screen.source(), nullptr);
  }
  // Its frame is gone from the grid too.
  EXPECT_EQ(tcl(*interp, {"winfo", "exists", frame}), row.kept ? "1" : "0");
}

INSTANTIATE_TEST_SUITE_P(Rows, StaleTest,
                         ::testing::Values(StaleCase{"age_25_0_stays", 25.0, true},
                                           StaleCase{"age_25_5_goes", 25.5, false},
                                           StaleCase{"age_24_stays", 24.0, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ConsoleTest, AStoreThatCannotBeWrittenNeitherStopsTheRoundNorTheDrain) {
  open_window_with_key();
  // The data directory replaced by a file: every save fails.
  std::filesystem::remove_all(data.data_dir());
  std::ofstream(data.data_dir()) << "not a directory";
  now = 100.0;
  events.push(DevicesEvent{{make_device(1, now)}});
  events.push(DiscoveryErrorEvent{kError});
  ASSERT_TRUE(drain_until([&] { return events.size() == 0; }));
  EXPECT_EQ(card_count(), 1u);
  EXPECT_EQ(window->discovery().last_error(), kError) << "the event behind the failed write was handled";
  EXPECT_EQ(window->summary_var.get(), kOnline1);
}

// --- the discovery cycle

// Moves the timers' clock by `total` in 100 ms steps, letting every round
// that starts on the way finish and be handled before the next step; the
// clock's time of each round's start is noted.
class DiscoveryRhythmTest : public ConsoleTest {
 protected:
  void advance_settling(std::chrono::milliseconds total) {
    for (std::chrono::milliseconds moved{0}; moved < total; moved += 100ms) {
      note_round_start([&] { timers.advance(100ms); });
    }
  }
  void note_round_start(const std::function<void()>& step) {
    const int before = window->discovery().rounds_started();
    step();
    for (int round = before; round < window->discovery().rounds_started(); ++round) {
      round_starts.push_back(timers.now_ms());
    }
    if (window->discovery().running()) {
      ASSERT_TRUE(drain_until([&] { return !window->discovery().running(); }));
    }
  }
  std::vector<std::int64_t> round_starts;
};

TEST_F(DiscoveryRhythmTest, DiscoveryStartsAt250msAndRepeatsEvery4Seconds) {
  network.set_devices({make_device(1, now)});
  open_window_with_key();
  timers.advance(249ms);
  EXPECT_FALSE(window->discovery().running());
  note_round_start([&] { timers.advance(1ms); });
  advance_settling(8000ms);
  EXPECT_EQ(round_starts, (std::vector<std::int64_t>{250, 4250, 8250}));
  EXPECT_EQ(network.discover_calls(), (std::vector<std::string>(3, TEST_KEY_HASH)));
  EXPECT_EQ(card_count(), 1u);
  EXPECT_TRUE(window->discovery_attempt_pending());
}

TEST_F(ConsoleTest, ARoundHeldPastTheIntervalDelaysTheNextWithoutEndingTheCycle) {
  network.set_devices({make_device(1, now)});
  network.hold_discovery(true);
  open_window_with_key();
  timers.advance(250ms);
  ASSERT_TRUE(window->discovery().running());
  // The attempts at 4.25 s and 8.25 s find the round still under way: no
  // second round, and the cycle stays armed.
  timers.advance(8100ms);
  EXPECT_EQ(network.discover_calls().size(), 1u);
  EXPECT_TRUE(window->discovery_attempt_pending());
  network.hold_discovery(false);
  ASSERT_TRUE(drain_until([&] { return !window->discovery().running(); }));
  EXPECT_EQ(card_count(), 1u);
  // The next attempt starts a round again.
  timers.advance(4000ms);
  EXPECT_EQ(window->discovery().rounds_started(), 2);
  EXPECT_TRUE(pump_until([&] { return network.discover_calls().size() == 2; }));
}

TEST_F(DiscoveryRhythmTest, FivePressesOfSearchAgainLeaveOnePeriodicAttempt) {
  network.set_devices({make_device(1, now)});
  open_window_with_key();
  advance_settling(300ms);
  ASSERT_EQ(round_starts.size(), 1u);
  const std::size_t armed = window->pending_timer_count();
  const std::string button = ".header.refresh";
  ASSERT_EQ(tk({"winfo", "exists", button}), "1");
  note_round_start([&] {
    for (int press = 0; press < 5; ++press) tk({button, "invoke"});
    // The first press started a round at once; the other four found it running.
    EXPECT_TRUE(window->discovery().running());
    EXPECT_EQ(window->pending_timer_count(), armed);
  });
  EXPECT_TRUE(window->discovery_attempt_pending());
  advance_settling(8000ms);
  EXPECT_EQ(round_starts, (std::vector<std::int64_t>{300, 300, 4300, 8300}))
      << "the press adds one round and no second rhythm";
  EXPECT_EQ(network.discover_calls().size(), 4u);
}

TEST_F(ConsoleTest, WithoutAKeyNoAttemptIsArmedAndNothingIsDiscovered) {
  open_window();
  // The first-start prompt comes at 150 ms and is cancelled; the attempt at
  // 250 ms is turned away and arms nothing, and so is the button.
  DialogDriver driver(*interp, {cancel()});
  timers.advance(150ms);
  EXPECT_TRUE(driver.done());
  timers.advance(400ms);
  EXPECT_FALSE(window->discovery_attempt_pending());
  window->refresh_discovery();
  EXPECT_FALSE(window->discovery_attempt_pending());
  EXPECT_FALSE(window->discovery().running());
  EXPECT_TRUE(network.discover_calls().empty());
}

}  // namespace
}  // namespace deskmora::testing
