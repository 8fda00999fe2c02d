// Still screens (--still-screens): an agent among the first N sends the same
// bytes for the same request while nothing on its screen changes, and new
// bytes once something does; every other agent's screen keeps moving.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "console/network/agent_client.h"
#include "sim_fixture.h"
#include "support/test_ports.h"

namespace {

using agent_sim::SimProcess;
using deskmora::DeviceRecord;
using deskmora::testing::test_port;

class StillScreens : public testing::Test {
 protected:
  void SetUp() override {
    // CTest may run these tests at once: each has addresses and a control
    // port of its own, by its place in this list.
    const std::string_view tests[] = {"StillAgentsRepeatTheirBytesWhileAMovingOneChanges",
                                      "WhatTheStudentDoesShowsOnAStillScreen"};
    const std::string_view name = testing::UnitTest::GetInstance()->current_test_info()->name();
    const auto slot = std::find(std::begin(tests), std::end(tests), name) - std::begin(tests);
    ASSERT_LT(slot, std::ssize(tests)) << "a new test needs its place in the list";
    auto args = sim_test::sim_args(3, "127.0.35." + std::to_string(10 * slot + 1), 0, test_port(982) + 2 * static_cast<int>(slot));
    args.insert(args.end(), {"--still-screens", "2"});
    sim_ = std::make_unique<SimProcess>(args);
    for (const auto& d : sim_test::agent_descriptions(*sim_)) records_.push_back(sim_test::record_for(d));
    ASSERT_EQ(records_.size(), 3u);
  }
  std::string screen(std::size_t agent, int width = 640) {
    return deskmora::fetch_screen(records_[agent], hash_, width, 55, 0);
  }
  // Whether two pictures are the same bytes (without printing them).
  static testing::AssertionResult same(const std::string& a, const std::string& b) {
    if (a == b) return testing::AssertionSuccess() << "the same " << a.size() << " bytes";
    return testing::AssertionFailure() << "pictures of " << a.size() << " and " << b.size() << " bytes differ";
  }
  std::unique_ptr<SimProcess> sim_;
  std::vector<DeviceRecord> records_;
  const std::string hash_ = sim_test::key_hash();
};

TEST_F(StillScreens, StillAgentsRepeatTheirBytesWhileAMovingOneChanges) {
  const std::string still = screen(0), other_still = screen(1), moving = screen(2);
  ASSERT_FALSE(still.empty());
  // Ask until the moving screen has changed (its clock or its ball moved):
  // by then a still one would have changed too, were it drawn again.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string moved = moving;
  while (moved == moving && std::chrono::steady_clock::now() < give_up) {
    EXPECT_TRUE(same(screen(0), still));
    moved = screen(2);
  }
  EXPECT_FALSE(same(moved, moving)) << "the moving screen never changed";
  EXPECT_TRUE(same(screen(0), still));
  EXPECT_TRUE(same(screen(1), other_still));
  // Another width is a picture of its own, and the first stays as it was.
  const std::string narrow = screen(0, 320);
  EXPECT_FALSE(same(narrow, still));
  EXPECT_TRUE(same(screen(0, 320), narrow));
  EXPECT_TRUE(same(screen(0), still));
}

TEST_F(StillScreens, WhatTheStudentDoesShowsOnAStillScreen) {
  const std::string before = screen(0), neighbour = screen(1);
  ASSERT_TRUE(sim_->control("login 1 Kanya Rakdee"));
  const std::string logged_in = screen(0);
  EXPECT_FALSE(same(logged_in, before));
  EXPECT_TRUE(same(screen(0), logged_in));
  EXPECT_TRUE(same(screen(1), neighbour));  // the other still agent saw nothing of it
  deskmora::send_screen_lock(records_[0], hash_, true, "พักสายตา", 45);
  const std::string locked = screen(0);
  EXPECT_FALSE(same(locked, logged_in));
  EXPECT_TRUE(same(screen(0), locked));
  deskmora::send_screen_lock(records_[0], hash_, false);
  ASSERT_TRUE(sim_->control("logout 1"));
  EXPECT_FALSE(same(screen(0), locked));
}

}  // namespace
