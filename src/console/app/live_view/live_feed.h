// One live view's request loop without its window: one screen request at a
// time, fetched and rendered on a worker for the picture area of the moment
// it went out, and the next asked for the preset's pause after the answer,
// so the loop is paced by the agent's answers. Nothing here touches a
// widget: the window says what to ask for and shows what arrives.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console/app/classroom/classroom_network.h"
#include "console/app/classroom/ui_event_bus.h"
#include "console/app/live_view/live_frame.h"
#include "console/concurrency/shutdown_signal.h"
#include "console/concurrency/thread_pool.h"
#include "console/model/device_record.h"
#include "console/ui/imaging.h"
#include "console/ui/timer.h"

namespace deskmora {

class LiveFeed {
 public:
  // What the next request asks for, read as it goes out.
  struct Request {
    std::string access_key_hash;
    int width = 0;
    int quality = 0;
    int monitor = 0;
    // The picture area and display mode the worker renders for.
    ui::Size area;
    bool fill = true;
    // The picture shown now, which the new one is compared with.
    std::shared_ptr<const ui::RgbaPicture> base;
    // Where the worker writes the picture's pixels for the window to show,
    // if it draws through such a buffer.
    std::shared_ptr<ui::PixelBuffer> target;
  };
  struct Window {
    std::function<Request()> next_request;
    // The pause after an answer, read when it has been shown.
    std::function<int()> pause_ms;
    // A frame (or its failure), on the UI thread.
    std::function<void(LiveFrame frame)> arrived;
  };

  LiveFeed(DeviceRecord device, ThreadPool& workers, UiEventBus& events, ClassroomNetwork& network,
           ui::TimerScheduler& timers, const ShutdownSignal& closing, Window window);

  // The first request after `delay_ms`.
  void start(int delay_ms) { timer_.start(delay_ms, [this] { poll(); }); }
  // Asks for the next screen unless one is in flight, the feed was stopped
  // or the console is closing.
  void poll();
  // Hands `frame` to the window and schedules the next request after the
  // pause; nothing once stopped.
  void arrived(LiveFrame frame);
  // Asks for nothing more and shows nothing more (an answer still on its
  // way is dropped).
  void stop();

  bool loading() const { return loading_; }
  bool poll_pending() const { return timer_.pending(); }

 private:
  const DeviceRecord device_;
  ThreadPool& workers_;
  UiEventBus& events_;
  ClassroomNetwork& network_;
  const ShutdownSignal& closing_;
  Window window_;
  bool loading_ = false;
  bool stopped_ = false;
  ui::Timer timer_;
  // Last: frames handed to the UI thread check it before they touch this.
  ui::Lifeline lifeline_;
};

}  // namespace deskmora
