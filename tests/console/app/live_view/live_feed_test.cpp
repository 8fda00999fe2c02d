// The live view's request loop without a window, a simulator or a network:
// fake agents answer the screen requests, the timers run on a clock the test
// moves, and the test drains the event bus as the UI thread would.
#include "console/app/live_view/live_feed.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/concurrency/shutdown_signal.h"
#include "support/classroom_fakes.h"
#include "support/manual_timers.h"

namespace deskmora::testing {
namespace {

using namespace std::chrono_literals;

constexpr int PAUSE_MS = 300;

class LiveFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The timers serve Tcl's event queue (no interpreter, no display).
    static const bool tcl_ready = [] {
      Tcl_FindExecutable(nullptr);
      return true;
    }();
    (void)tcl_ready;
  }
  void TearDown() override {
    network.release_all();
    feed.stop();
    workers.shutdown(true);
  }

  LiveFeed::Window window() {
    return {[this] {
              LiveFeed::Request request;
              request.access_key_hash = TEST_KEY_HASH;
              request.width = 1280;
              request.quality = 55;
              request.monitor = 1;
              request.area = {640, 360};
              request.target = target;
              return request;
            },
            [] { return PAUSE_MS; }, [this](LiveFrame frame) { frames.push_back(std::move(frame)); }};
  }

  // Drains the bus until `count` frames have arrived (the worker answers on
  // its own time, so this waits for it on the wall clock).
  bool arrived(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      events.drain();
      if (frames.size() >= count) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  int asked() const { return network.requests_for(device.key()); }

  DeviceRecord device = make_device(1, 100.0);
  FakeNetwork network;
  ManualTimers timers;
  ShutdownSignal closing;
  UiEventBus events{closing};
  ThreadPool workers{2, "Test"};
  std::vector<LiveFrame> frames;
  // Where the window asks the worker to write the picture's pixels.
  std::shared_ptr<ui::PixelBuffer> target;
  LiveFeed feed{device, workers, events, network, timers, closing, window()};
};

TEST_F(LiveFeedTest, OneRequestAtATimePacedByTheAnswers) {
  network.set_screen(device.key(), {ScreenAnswer::Kind::held, {}});
  feed.start(50);
  timers.advance(49ms);
  EXPECT_EQ(asked(), 0);
  timers.advance(1ms);
  ASSERT_TRUE(feed.loading());
  // However long the agent takes, nothing more is asked meanwhile.
  feed.poll();
  timers.advance(10s);
  network.release(device.key());
  ASSERT_TRUE(arrived(1));
  EXPECT_EQ(asked(), 1);
  const ScreenRequest request = network.requests()[0];
  EXPECT_EQ(request.width, 1280);
  EXPECT_EQ(request.quality, 55);
  EXPECT_EQ(network.live_monitors(), std::vector<int>{1});
  EXPECT_TRUE(frames[0].error.empty());
  ASSERT_TRUE(frames[0].picture);
  EXPECT_EQ(frames[0].area, (ui::Size{640, 360}));
  EXPECT_FALSE(feed.loading());
  // The next request comes the pause after the answer, not before.
  network.set_screen(device.key(), {});
  timers.advance(std::chrono::milliseconds(PAUSE_MS - 1));
  EXPECT_EQ(asked(), 1);
  timers.advance(1ms);
  ASSERT_TRUE(arrived(2));
  EXPECT_EQ(asked(), 2);
}

TEST_F(LiveFeedTest, TheWorkerWritesThePictureIntoTheWindowsBufferWhereItFits) {
  const struct {
    const char* what;
    ui::Size buffer;  // {} for no buffer
    bool written;
  } rows[] = {{"larger than the picture", {700, 400}, true},
              {"just its size", {640, 360}, true},
              {"too low", {640, 359}, false},
              {"none", {}, false}};
  std::size_t count = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(row.buffer.width) * 4 * static_cast<std::size_t>(row.buffer.height), 0xEE);
    target.reset();
    if (row.buffer.width > 0) {
      target = std::make_shared<ui::PixelBuffer>(
          ui::PixelBuffer{nullptr, memory.data(), row.buffer.width * 4, row.buffer, {2, 1, 0}});
    }
    feed.poll();
    ASSERT_TRUE(arrived(++count));
    const LiveFrame& frame = frames.back();
    ASSERT_TRUE(frame.picture);
    ASSERT_EQ((ui::Size{frame.picture->width, frame.picture->height}), (ui::Size{640, 360}));
    EXPECT_EQ(frame.written != nullptr, row.written);
    if (row.written) {
      EXPECT_EQ(frame.written, target);
      for (int y = 0; y < 360; y += 37) {
        for (int x = 0; x < 640; x += 53) {
          const std::uint8_t* from = frame.picture->pixel(x, y);
          const std::uint8_t* at = memory.data() + static_cast<std::size_t>(y * row.buffer.width + x) * 4;
          EXPECT_EQ((std::vector<int>{at[2], at[1], at[0]}), (std::vector<int>{from[0], from[1], from[2]})) << x << "," << y;
        }
      }
    } else if (!memory.empty()) {
      EXPECT_EQ(memory, std::vector<std::uint8_t>(memory.size(), 0xEE));
    }
  }
}

TEST_F(LiveFeedTest, AFailureArrivesInPlaceOfThePictureAndTheLoopGoesOn) {
  network.set_screen(device.key(), {ScreenAnswer::Kind::failure, {}});
  feed.poll();
  ASSERT_TRUE(arrived(1));
  EXPECT_EQ(frames[0].error, "ไม่สามารถเชื่อมต่อ PC-1");
  EXPECT_TRUE(feed.poll_pending());
  timers.advance(std::chrono::milliseconds(PAUSE_MS));
  ASSERT_TRUE(arrived(2));
}

TEST_F(LiveFeedTest, AStoppedFeedShowsNothingMoreAndAsksNothingMore) {
  network.set_screen(device.key(), {ScreenAnswer::Kind::held, {}});
  feed.poll();
  ASSERT_TRUE(feed.loading());
  feed.stop();
  network.release(device.key());
  feed.arrived(failed_live_frame("late"));
  EXPECT_TRUE(frames.empty());
  EXPECT_FALSE(feed.poll_pending());
  feed.poll();
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(LiveFeedTest, NothingIsAskedOnceTheConsoleCloses) {
  closing.raise();
  feed.poll();
  EXPECT_FALSE(feed.loading());
  EXPECT_EQ(asked(), 0);
}

}  // namespace
}  // namespace deskmora::testing
