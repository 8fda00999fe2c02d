// The UI event queue's drain and closing the window.
#include <gtest/gtest.h>
#include <tk.h>

#include <string>

#include "console/app/classroom/thumbnail_cycle.h"
#include "main_window/root_configures.h"
#include "support/console_fixture.h"
#include "support/dialog_driver.h"

namespace deskmora::testing {
namespace {

std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

TEST_F(ConsoleTest, DrainHandlesEachKindInOrder) {
  network.hold_discovery(true);  // the round below stays under way
  open_window_with_key();
  const DeviceKey a = make_device(1, now).key(), b = make_device(2, now).key();
  window->apply_devices({make_device(1, now), make_device(2, now)});
  window->classroom().find(a)->screen.request_sent(now);
  window->classroom().find(b)->screen.request_sent(now);
  window->refresh_discovery();
  ASSERT_TRUE(window->discovery().running());
  events.push(DiscoveryErrorEvent{"first"});
  // Bytes that are no picture, as the worker hands them over.
  events.push(prepare_thumbnail(window->classroom().pictures(), a, "\xFF\xD8", {212, 119}));
  events.push(ThumbnailErrorEvent{b, "หมดเวลา"});
  events.push(DiscoveryErrorEvent{"second"});
  EXPECT_EQ(events.size(), 4u) << "a push only wakes the loop";
  ManualTimers::serve_tk();  // no time goes by: the loop turns once
  EXPECT_EQ(events.size(), 0u);
  EXPECT_FALSE(window->discovery().running());
  EXPECT_EQ(window->discovery().last_error(), "second");
  EXPECT_FALSE(entry(a)->screen.pending());
  EXPECT_FALSE(entry(b)->screen.pending());

  // A devices event clears the error of the last failed round.
  window->refresh_discovery();
  ASSERT_TRUE(window->discovery().running());
  events.push(DevicesEvent{});
  ManualTimers::serve_tk();
  EXPECT_EQ(window->discovery().last_error(), "");
  EXPECT_FALSE(window->discovery().running());
}

TEST_F(ConsoleTest, DrainGoesOnAfterAFailingHandler) {
  network.hold_discovery(true);
  open_window_with_key();
  timers.advance(200ms);  // past the layout that follows the window being shown
  const DeviceRecord first = make_device(1, now), second = make_device(2, now);
  window->apply_devices({first, second});
  // A card whose widgets went behind the window's back: what is shown on it
  // fails.
  tk({"destroy", card_of(first.key())->parts().frame.path()});
  window->classroom().find(second.key())->screen.request_sent(now);
  const CardLayoutMetrics metrics = window->grid().metrics();
  events.push(prepare_thumbnail(window->classroom().pictures(), first.key(), solid_jpeg(64, 36, 200), {metrics.image_width, metrics.image_height}));
  events.push(DevicesEvent{{first}});
  events.push(ThumbnailErrorEvent{second.key(), "หมดเวลา"});
  events.push(DiscoveryErrorEvent{"after"});

  ::testing::internal::CaptureStderr();
  ManualTimers::serve_tk();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(events.size(), 0u);
  EXPECT_EQ(count_of(errors, "deskmora: handling a UI event failed: "), 2u) << errors;
  EXPECT_FALSE(entry(second.key())->screen.pending());
  EXPECT_EQ(window->discovery().last_error(), "after");

  // Still woken: a later event is handled at the loop's next turn.
  events.push(DiscoveryErrorEvent{"later"});
  EXPECT_EQ(events.size(), 1u);
  ManualTimers::serve_tk();
  EXPECT_EQ(events.size(), 0u);
  EXPECT_EQ(window->discovery().last_error(), "later");
}

TEST_F(ConsoleTest, NoDrainRunsWhileNothingIsQueuedAndAPushIsDrainedAtTheLoopsNextTurn) {
  // Nothing queued, nothing to do: the event loop sleeps until the clock's
  // second instead of waking to look at an empty queue.
  network.hold_discovery(true);
  open_window_with_key();
  timers.advance(1000ms);  // past the first rounds and the first clock tick
  ASSERT_EQ(events.size(), 0u);
  int drains = 0;
  window->drain_observer.drain_started = [&drains] { ++drains; };
  timers.advance(999ms);
  EXPECT_EQ(drains, 0) << "a drain ran with nothing queued";
  events.push(DiscoveryErrorEvent{"now"});
  ManualTimers::serve_tk();
  EXPECT_EQ(drains, 1);
  EXPECT_EQ(window->discovery().last_error(), "now");
  window->drain_observer.drain_started = nullptr;
}

TEST_F(ConsoleTest, CloseStopsEveryTimerAndLeavesLaterEventsQueued) {
  open_window_with_key();
  RootConfigures configures(*interp);
  // Something pending of every sort: the 1 s clock, the thumbnail cycle,
  // a relayout after a size change.
  tk({"wm", "geometry", ".", "1100x700"});
  ASSERT_TRUE(pump_until([&] { return configures.count() > 0; }));
  ManualTimers::serve_tk();
  ASSERT_GT(window->pending_timer_count(), 0u);
  window->close();
  EXPECT_TRUE(window->context().closing.raised());
  EXPECT_EQ(window->pending_timer_count(), 0u);
  EXPECT_EQ(timers.pending(), 0u);
  EXPECT_EQ(Tk_GetNumMainWindows(), 0);

  events.push(DiscoveryErrorEvent{"late"});
  const std::string clock_before = window->clock_var.get();
  const std::size_t discovery_before = network.discover_calls().size();
  timers.advance(1300ms);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(window->discovery().last_error(), "");
  EXPECT_EQ(window->clock_var.get(), clock_before);
  EXPECT_EQ(network.discover_calls().size(), discovery_before);
  EXPECT_EQ(window->pending_timer_count(), 0u);
  // The pool takes no more work.
  EXPECT_FALSE(workers->submit([] {}));
}

TEST_F(ConsoleTest, ClosingWhileThePromptIsOpenEndsTheDialogue) {
  open_window();
  DialogDriver driver(*interp, {while_prompt_open([&] { window->close(); })});
  timers.advance(150ms);  // the prompt opens, and the window closes inside it
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(Tk_GetNumMainWindows(), 0);
  timers.advance(200ms);
  EXPECT_EQ(window->pending_timer_count(), 0u);
  EXPECT_EQ(timers.pending(), 0u);
  EXPECT_EQ(window->summary_var.get(), "กำลังเตรียมระบบค้นหาเครื่อง...");
  EXPECT_EQ(driver.seen().size(), 1u);
}

TEST_F(ConsoleTest, TheTitleBarCloseRequestCloses) {
  open_window_with_key();
  ui::TclObj handler = interp->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"});
  interp->call({handler});
  EXPECT_TRUE(window->context().closing.raised());
  EXPECT_EQ(window->pending_timer_count(), 0u);
  EXPECT_EQ(Tk_GetNumMainWindows(), 0);
}

}  // namespace
}  // namespace deskmora::testing
