// The UI event queue's drain and closing the window.
#include <gtest/gtest.h>
#include <tk.h>

#include <stdexcept>
#include <string>

#include "main_window/window_fixture.h"
#include "support/dialog_driver.h"

namespace deskmora::testing {
namespace {

using namespace std::chrono_literals;

TeacherConfig config_with_key() {
  TeacherConfig config;
  config.access_key_hash = "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f";
  return config;
}

TEST_F(MainWindowTest, DrainHandlesEachKindInOrder) {
  store_config(config_with_key());
  open_window();
  window->discovery_running = true;
  window->pending_thumbnails = {"a:1", "b:1"};
  window->events.push({EVENT_DISCOVERY_ERROR, DiscoveryErrorEvent{"first"}});
  window->events.push({EVENT_THUMBNAIL, ThumbnailEvent{"a:1", {0xFF, 0xD8}}});
  window->events.push({EVENT_THUMBNAIL_ERROR, ThumbnailErrorEvent{"b:1", "หมดเวลา"}});
  window->events.push({EVENT_DISCOVERY_ERROR, DiscoveryErrorEvent{"second"}});
  ASSERT_TRUE(pump_until([&] { return window->events.size() == 0; }, 1s));
  EXPECT_FALSE(window->discovery_running);
  EXPECT_EQ(window->last_discovery_error, "second");
  EXPECT_TRUE(window->pending_thumbnails.empty());

  // A devices event clears the error of the last failed round.
  window->discovery_running = true;
  window->events.push({EVENT_DEVICES, std::any()});
  ASSERT_TRUE(pump_until([&] { return window->last_discovery_error.empty(); }, 1s));
  EXPECT_FALSE(window->discovery_running);
}

TEST_F(MainWindowTest, DrainGoesOnAfterAFailingHandlerAndDropsUnknownKinds) {
  store_config(config_with_key());
  open_window();
  int handled_after = 0;
  window->event_handlers()[EVENT_COMMAND_RESULT] = [](const std::any&) {
    throw std::runtime_error("activity log not writable");
  };
  window->event_handlers()[EVENT_BATCH_RESULT] = [&](const std::any&) { ++handled_after; };

  ::testing::internal::CaptureStderr();
  window->events.push({EVENT_COMMAND_RESULT, CommandResultEvent{"PC-01", "lock", true, "ok"}});
  window->events.push({"no_such_kind", std::string("ignored")});
  // A payload of the wrong type fails inside the real handler.
  window->events.push({EVENT_THUMBNAIL, 42});
  window->events.push({EVENT_BATCH_RESULT, std::any()});
  bool drained = pump_until([&] { return handled_after == 1; }, 1s);
  std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(drained);
  EXPECT_EQ(window->events.size(), 0u);
  EXPECT_NE(errors.find("\"command_result\" event failed: activity log not writable"), std::string::npos) << errors;
  EXPECT_NE(errors.find("\"thumbnail\" event failed"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("no_such_kind"), std::string::npos) << errors;

  // Still draining at its cadence: a later event is handled within a few ticks.
  window->events.push({EVENT_BATCH_RESULT, std::any()});
  auto pushed = std::chrono::steady_clock::now();
  ASSERT_TRUE(pump_until([&] { return handled_after == 2; }, 1s));
  EXPECT_LT(std::chrono::steady_clock::now() - pushed, 600ms);
}

TEST_F(MainWindowTest, CloseStopsEveryTimerAndLeavesLaterEventsQueued) {
  store_config(config_with_key());
  open_window();
  pump_until([&] { return tk({"winfo", "ismapped", "."}) == "1"; });
  // Something pending of every sort: the 1 s clock, the thumbnail cycle,
  // the drain, a relayout after a size change.
  tk({"wm", "geometry", ".", "1100x700"});
  pump_for(20ms);
  ASSERT_GT(window->pending_timer_count(), 0u);
  window->close();
  EXPECT_TRUE(window->closing);
  EXPECT_EQ(window->pending_timer_count(), 0u);
  EXPECT_EQ(Tk_GetNumMainWindows(), 0);

  window->events.push({EVENT_DISCOVERY_ERROR, DiscoveryErrorEvent{"late"}});
  std::string clock_before = window->clock_var.get();
  std::size_t discovery_before = discovery_calls.size();
  pump_for(1300ms);
  EXPECT_EQ(window->events.size(), 1u);
  EXPECT_EQ(window->last_discovery_error, "");
  EXPECT_EQ(window->clock_var.get(), clock_before);
  EXPECT_EQ(discovery_calls.size(), discovery_before);
  EXPECT_EQ(window->pending_timer_count(), 0u);
  // The pool takes no more work.
  EXPECT_FALSE(window->executor->submit([] {}));
}

TEST_F(MainWindowTest, ClosingWhileThePromptIsOpenEndsTheDialogue) {
  open_window();
  DialogDriver driver(*interp, {while_prompt_open([&] { window->close(); })});
  ASSERT_TRUE(pump_until([&] { return driver.done() && Tk_GetNumMainWindows() == 0; }, 5s));
  pump_for(200ms);
  EXPECT_EQ(window->pending_timer_count(), 0u);
  EXPECT_EQ(window->summary_var.get(), "กำลังเตรียมระบบค้นหาเครื่อง...");
  EXPECT_EQ(driver.seen().size(), 1u);
}

TEST_F(MainWindowTest, TheTitleBarCloseRequestCloses) {
  store_config(config_with_key());
  open_window();
  ui::TclObj handler = interp->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"});
  interp->call({handler});
  EXPECT_TRUE(window->closing);
  EXPECT_EQ(window->pending_timer_count(), 0u);
  EXPECT_EQ(Tk_GetNumMainWindows(), 0);
}

}  // namespace
}  // namespace deskmora::testing
