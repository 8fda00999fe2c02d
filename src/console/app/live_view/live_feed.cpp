#include "console/app/live_view/live_feed.h"

#include <exception>
#include <utility>

namespace deskmora {

LiveFeed::LiveFeed(DeviceRecord device, ThreadPool& workers, UiEventBus& events, ClassroomNetwork& network,
                   ui::TimerScheduler& timers, const ShutdownSignal& closing, Window window)
    : device_(std::move(device)),
      workers_(workers),
      events_(events),
      network_(network),
      closing_(closing),
      window_(std::move(window)),
      timer_(timers) {}

void LiveFeed::poll() {
  if (stopped_ || loading_ || closing_.raised()) return;
  loading_ = true;
  Request request = window_.next_request();
  // The worker fills the slot, then hands the guarded call to the UI
  // thread as a completion; a feed gone by then drops it unrun.
  auto slot = std::make_shared<LiveFrame>();
  std::function<void()> apply = lifeline_.guard([this, slot] { arrived(std::move(*slot)); });
  const bool submitted = workers_.submit(
      [&network = network_, &events = events_, device = device_, request = std::move(request), slot, apply] {
        try {
          auto jpeg = std::make_shared<const std::string>(network.fetch_live_frame(
              device, request.access_key_hash, request.width, request.quality, request.monitor));
          *slot = render_live_frame(std::move(jpeg), request.area, request.fill, request.base, request.target);
        } catch (const std::exception& error) {
          *slot = failed_live_frame(error.what());
        } catch (...) {
          *slot = failed_live_frame("รับภาพจาก " + device.computer_name + " ไม่สำเร็จ");
        }
        events.complete(apply);
      });
  // A pool that takes no more work belongs to a console that is closing.
  if (!submitted) loading_ = false;
}

void LiveFeed::arrived(LiveFrame frame) {
  if (stopped_) return;
  loading_ = false;
  window_.arrived(std::move(frame));
  timer_.start(window_.pause_ms(), [this] { poll(); });
}

void LiveFeed::stop() {
  stopped_ = true;
  timer_.cancel();
}

}  // namespace deskmora
