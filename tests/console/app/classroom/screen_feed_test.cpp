// One computer's screen feed: each verb in turn, what it says changed and
// what the feed holds after it.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console/app/classroom/screen_feed.h"
#include "support/classroom_fakes.h"

namespace deskmora::testing {
namespace {

enum class Verb {
  sent,         // a request goes out
  new_bytes,    // a picture with other bytes than the kept ones comes
  same_bytes,   // the bytes the request went out with come again
  undecodable,  // bytes that do not decode come (a null source)
  failed,
  tick,
  drop,
};

struct Step {
  Verb verb;
  double at;          // the classroom clock
  FeedChange change;  // what the verb says changed
  bool pending;
  bool unresponsive;
  bool dropped;
  const char* source;  // the kept bytes after the step, or null
};

struct FeedCase {
  const char* name;
  double seen_at;  // the computer's last discovery answer
  std::vector<Step> steps;
};

void PrintTo(const FeedCase& row, std::ostream* out) { *out << row.name; }

constexpr FeedChange NOTHING{};
constexpr FeedChange NEW_PICTURE{.new_picture = true};
constexpr FeedChange SAME_PICTURE{.same_picture = true};
constexpr FeedChange UNRESPONSIVE{.unresponsive = true};

const FeedCase FEED_CASES[] = {
    {"a_new_picture_is_kept",
     0.0,
     {{Verb::sent, 1.0, NOTHING, true, false, false, nullptr},
      {Verb::new_bytes, 2.0, NEW_PICTURE, false, false, false, "first"}}},
    {"the_same_bytes_keep_the_source_there_is",
     0.0,
     {{Verb::new_bytes, 1.0, NEW_PICTURE, false, false, false, "first"},
      {Verb::sent, 2.0, NOTHING, true, false, false, "first"},
      {Verb::same_bytes, 3.0, SAME_PICTURE, false, false, false, "first"}}},
    {"the_same_bytes_after_a_drop_are_kept_again",
     0.0,
     {{Verb::new_bytes, 1.0, NEW_PICTURE, false, false, false, "first"},
      {Verb::drop, 2.0, NOTHING, false, false, true, nullptr},
      {Verb::sent, 3.0, NOTHING, true, false, true, nullptr},
      {Verb::same_bytes, 4.0, {.new_picture = true, .same_picture = true}, false, false, false, "same"}}},
    {"undecodable_bytes_keep_the_last_picture",
     0.0,
     {{Verb::new_bytes, 1.0, NEW_PICTURE, false, false, false, "first"},
      {Verb::sent, 2.0, NOTHING, true, false, false, "first"},
      {Verb::undecodable, 3.0, NOTHING, false, false, false, "first"}}},
    {"a_quick_failure_of_a_computer_discovery_sees_shows_nothing",
     0.0,
     {{Verb::sent, 1.0, NOTHING, true, false, false, nullptr},
      {Verb::failed, 8.0, NOTHING, false, false, false, nullptr}}},
    {"a_quick_failure_of_a_computer_unseen_for_8_s_shows_unresponsive_without_a_mark",
     0.0,
     {{Verb::sent, 5.0, NOTHING, true, false, false, nullptr},
      {Verb::failed, 8.5, UNRESPONSIVE, false, false, false, nullptr}}},
    {"a_failure_after_hanging_past_8_s_marks_until_a_picture_comes",
     100.0,
     {{Verb::sent, 100.0, NOTHING, true, false, false, nullptr},
      {Verb::failed, 108.5, UNRESPONSIVE, false, true, false, nullptr},
      {Verb::tick, 109.0, NOTHING, false, true, false, nullptr},
      {Verb::sent, 109.0, NOTHING, true, true, false, nullptr},
      {Verb::undecodable, 110.0, {.answering_again = true}, false, false, false, nullptr}}},
    {"a_request_hanging_past_8_s_is_marked_at_the_first_tick_past_it",
     0.0,
     {{Verb::sent, 1.0, NOTHING, true, false, false, nullptr},
      {Verb::tick, 9.0, NOTHING, true, false, false, nullptr},  // exactly at the limit
      {Verb::tick, 9.5, UNRESPONSIVE, true, true, false, nullptr},
      {Verb::tick, 10.0, NOTHING, true, true, false, nullptr},  // marked already
      {Verb::new_bytes, 11.0, {.new_picture = true, .answering_again = true}, false, false, false, "first"}}},
    {"a_tick_without_a_request_marks_nothing",
     0.0,
     {{Verb::tick, 100.0, NOTHING, false, false, false, nullptr}}},
};

class ScreenFeedTest : public ::testing::TestWithParam<FeedCase> {};

TEST_P(ScreenFeedTest, EachVerbSaysWhatChanged) {
  const FeedCase& row = GetParam();
  const DeviceRecord device = make_device(1, row.seen_at);
  ScreenFeed feed;
  std::string bytes = "first";
  for (std::size_t i = 0; i < row.steps.size(); ++i) {
    const Step& step = row.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    FeedChange change;
    switch (step.verb) {
      case Verb::sent:
        change = feed.request_sent(step.at);
        break;
      case Verb::new_bytes:
        change = feed.arrived(std::make_shared<const std::string>(bytes), false);
        break;
      case Verb::same_bytes:
        change = feed.arrived(std::make_shared<const std::string>("same"), true);
        break;
      case Verb::undecodable:
        change = feed.arrived(nullptr, false);
        break;
      case Verb::failed:
        change = feed.failed(device, step.at);
        break;
      case Verb::tick:
        change = feed.tick(step.at);
        break;
      case Verb::drop:
        feed.drop();
        break;
    }
    EXPECT_EQ(change, step.change);
    EXPECT_EQ(feed.pending(), step.pending);
    EXPECT_EQ(feed.unresponsive(), step.unresponsive);
    EXPECT_EQ(feed.dropped(), step.dropped);
    if (step.source == nullptr) {
      EXPECT_EQ(feed.source(), nullptr);
    } else {
      ASSERT_NE(feed.source(), nullptr);
      EXPECT_EQ(*feed.source(), step.source);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Verbs, ScreenFeedTest, ::testing::ValuesIn(FEED_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct WantCase {
  const char* name;
  double seen_at;
  bool pending;
  bool dropped;
  bool shown;
  bool wanted;
};

void PrintTo(const WantCase& row, std::ostream* out) { *out << row.name; }

// At a clock of 100 s.
const WantCase WANT_CASES[] = {
    {"fresh_and_idle", 90.0, false, false, false, true},
    {"seen_exactly_12_s_ago", 88.0, false, false, false, true},
    {"seen_more_than_12_s_ago", 87.5, false, false, true, false},
    {"a_request_under_way", 99.0, true, false, true, false},
    {"dropped_out_of_view", 99.0, false, true, false, false},
    {"dropped_in_view", 99.0, false, true, true, true},
};

class WantsRequestTest : public ::testing::TestWithParam<WantCase> {};

TEST_P(WantsRequestTest, OnlyFreshIdleComputersAreAskedAndADroppedOneOnlyInView) {
  const WantCase& row = GetParam();
  ScreenFeed feed;
  if (row.dropped) feed.drop();
  if (row.pending) feed.request_sent(99.0);
  EXPECT_EQ(feed.wants_request(make_device(1, row.seen_at), 100.0, row.shown), row.wanted);
}

INSTANTIATE_TEST_SUITE_P(Rows, WantsRequestTest, ::testing::ValuesIn(WANT_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PictureAccount, CopiesShareOneCountThatOutlivesThem) {
  ThumbnailSource held;
  {
    const PictureAccount account;
    const PictureAccount copy = account;
    held = copy.counted(std::string(100, 'x'));
    ThumbnailSource other = account.counted(std::string(20, 'y'));
    EXPECT_EQ(account.live_bytes(), 120u);
    other.reset();
    EXPECT_EQ(copy.live_bytes(), 100u);
    EXPECT_TRUE(account.has_room_for(MAX_LIVE_SOURCE_BYTES - 100));
    EXPECT_FALSE(account.has_room_for(MAX_LIVE_SOURCE_BYTES - 99));
  }
  held.reset();  // after the account: the count it shares is still there
  EXPECT_EQ(held, nullptr);
}

}  // namespace
}  // namespace deskmora::testing
