// The UI event bus: each result goes to the subscribers of its kind, in the
// order the workers pushed them, and to nobody once its subscription has
// ended; completions run; a closing console drains nothing.
#include "console/app/classroom/ui_event_bus.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/app/classroom/background.h"
#include "console/concurrency/shutdown_signal.h"

namespace deskmora::testing {
namespace {

class UiEventBusTest : public ::testing::Test {
 protected:
  // The bus's "drain soon" actions, run when the test says (as the UI
  // thread's next turn would).
  std::vector<std::function<void()>> posted;
  ShutdownSignal closing;
  UiEventBus bus{closing, [this](std::function<void()> action) { posted.push_back(std::move(action)); }};
  std::vector<std::string> seen;

  Subscription note_errors(const std::string& who) {
    return bus.subscribe<DiscoveryErrorEvent>(
        [this, who](const DiscoveryErrorEvent& event) { seen.push_back(who + ":" + event.error); });
  }
};

TEST_F(UiEventBusTest, EachEventGoesToTheSubscribersOfItsKindInTheOrderPushed) {
  const Subscription first = note_errors("a");
  const Subscription second = note_errors("b");
  const Subscription devices = bus.subscribe<DevicesEvent>(
      [this](const DevicesEvent& event) { seen.push_back("devices:" + std::to_string(event.devices.size())); });
  bus.push(DiscoveryErrorEvent{"one"});
  bus.push(DevicesEvent{{DeviceRecord{}, DeviceRecord{}}});
  bus.push(DiscoveryErrorEvent{"two"});
  // A kind nobody asked for is dropped.
  bus.push(CommandResultEvent{});
  EXPECT_TRUE(bus.drain());
  EXPECT_EQ(seen, (std::vector<std::string>{"a:one", "b:one", "devices:2", "a:two", "b:two"}));
  EXPECT_EQ(bus.size(), 0u);
}

TEST_F(UiEventBusTest, AResultWhoseOwnerHasGoneReachesNobody) {
  std::optional<Subscription> owner = note_errors("gone");
  Subscription moved = note_errors("kept");
  Subscription taken = std::move(moved);
  bus.push(DiscoveryErrorEvent{"late"});
  owner.reset();
  bus.drain();
  EXPECT_EQ(seen, (std::vector<std::string>{"kept:late"}));
}

TEST_F(UiEventBusTest, AHandlerMayEndSubscriptionsWhileTheEventIsHandedOut) {
  Subscription second;
  const Subscription first = bus.subscribe<DiscoveryErrorEvent>([&](const DiscoveryErrorEvent&) {
    seen.push_back("first");
    second.reset();
  });
  second = note_errors("second");
  Subscription self;
  self = bus.subscribe<DiscoveryErrorEvent>([&](const DiscoveryErrorEvent&) {
    seen.push_back("self");
    self.reset();
  });
  bus.push(DiscoveryErrorEvent{"x"});
  bus.push(DiscoveryErrorEvent{"y"});
  bus.drain();
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "self", "first"}));
}

TEST_F(UiEventBusTest, CompletionsRunAndAFailingHandlerStopsNoOther) {
  const Subscription failing =
      bus.subscribe<DiscoveryErrorEvent>([](const DiscoveryErrorEvent&) { throw std::runtime_error("broken"); });
  const Subscription after = note_errors("after");
  bus.push(DiscoveryErrorEvent{"e"});
  bus.complete([this] { seen.push_back("completed"); });
  EXPECT_TRUE(bus.drain());
  EXPECT_EQ(seen, (std::vector<std::string>{"after:e", "completed"}));
}

TEST_F(UiEventBusTest, TheFirstPushOfABurstAsksForOneDrainOnTheUiThreadUnlessTheBusHasGone) {
  const Subscription errors = note_errors("soon");
  bus.push(DiscoveryErrorEvent{"1"});
  bus.push(DiscoveryErrorEvent{"2"});
  ASSERT_EQ(posted.size(), 1u) << "one wake for the burst";
  EXPECT_TRUE(seen.empty());
  posted[0]();
  EXPECT_EQ(seen, (std::vector<std::string>{"soon:1", "soon:2"}));
  // That drain found the queue empty: the next push wakes again.
  bus.push(DiscoveryErrorEvent{"3"});
  ASSERT_EQ(posted.size(), 2u);
  posted[1]();
  EXPECT_EQ(seen.back(), "soon:3");

  std::vector<std::function<void()>> late;
  {
    ShutdownSignal gone_closing;
    UiEventBus gone(gone_closing, [&](std::function<void()> action) { late.push_back(std::move(action)); });
    gone.push(DiscoveryErrorEvent{"x"});
  }
  ASSERT_EQ(late.size(), 1u);
  late[0]();  // finds the bus gone and does nothing
}

TEST_F(UiEventBusTest, OnlyTheSamePictureAgainWaitsForADrainItDidNotAskFor) {
  struct Case {
    const char* what;
    UiEvent result;
    bool asks_for_a_drain;
  };
  const Case cases[] = {
      {"the same picture", ThumbnailEvent{DeviceKey("a"), nullptr, nullptr, true}, false},
      {"a new picture", ThumbnailEvent{DeviceKey("a"), nullptr, nullptr, false}, true},
      {"a failed request", ThumbnailErrorEvent{DeviceKey("a"), "timed out"}, true},
      {"a discovery round", DevicesEvent{}, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    posted.clear();
    int handled = 0;
    const Subscription pictures = bus.subscribe<ThumbnailEvent>([&](const ThumbnailEvent&) { ++handled; });
    const Subscription failures = bus.subscribe<ThumbnailErrorEvent>([&](const ThumbnailErrorEvent&) { ++handled; });
    const Subscription rounds = bus.subscribe<DevicesEvent>([&](const DevicesEvent&) { ++handled; });
    const auto on_error = [](std::string error) -> UiEvent { return ThumbnailErrorEvent{DeviceKey("a"), error}; };
    posting_task(bus, [&] { return row.result; }, on_error, "failed")();
    EXPECT_EQ(posted.size(), row.asks_for_a_drain ? 1u : 0u);
    // The UI's own timers take what asked for no drain, and only that.
    EXPECT_EQ(bus.drain_unannounced(), !row.asks_for_a_drain);
    EXPECT_EQ(handled, row.asks_for_a_drain ? 0 : 1);
    for (const auto& drain : posted) drain();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(bus.size(), 0u);
  }
}

TEST_F(UiEventBusTest, AfterDrainFollowsEveryDrainThatRanToItsEnd) {
  int drains = 0;
  const Subscription after = bus.after_drain([&] { ++drains; });
  EXPECT_TRUE(bus.drain());
  EXPECT_EQ(drains, 1);
  // A drain from inside a handler (a nested event loop) leaves the events
  // to the one under way.
  std::optional<bool> nested;
  const Subscription inner = bus.subscribe<DiscoveryErrorEvent>([&](const DiscoveryErrorEvent&) { nested = bus.drain(); });
  bus.push(DiscoveryErrorEvent{"n"});
  EXPECT_TRUE(bus.drain());
  EXPECT_EQ(nested, false);
  EXPECT_EQ(drains, 2);
}

TEST_F(UiEventBusTest, AClosingConsoleDrainsNothing) {
  const Subscription errors = bus.subscribe<DiscoveryErrorEvent>([&](const DiscoveryErrorEvent& event) {
    seen.push_back(event.error);
    if (event.error == "closes") closing.raise();
  });
  int drains = 0;
  const Subscription after = bus.after_drain([&] { ++drains; });
  bus.push(DiscoveryErrorEvent{"closes"});
  bus.push(DiscoveryErrorEvent{"never"});
  EXPECT_FALSE(bus.drain());
  EXPECT_FALSE(bus.drain());
  EXPECT_EQ(seen, (std::vector<std::string>{"closes"}));
  EXPECT_EQ(drains, 0);
}

}  // namespace
}  // namespace deskmora::testing
