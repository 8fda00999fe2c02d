#include "console/app/live_view/live_views.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "console/ui/timer.h"

namespace deskmora {

LiveViews::LiveViews(ConsoleContext& context, CommandRunner& commands)
    : context_(context), commands_(commands), shared_(context.network) {
  // A view tells of its closing from inside its own handler; it is
  // destroyed on the UI thread's next turn, never under its own feet.
  shared_.view_closed = [this] {
    ui::post_to_thread(context_.interp.thread_id(), lifeline_.guard([this] { reap(); }));
  };
}

LiveViews::~LiveViews() {
  for (std::unique_ptr<LiveView>& view : views_) {
    if (std::unique_ptr<InputLane> lane = view->take_lane()) lanes_.push_back(std::move(lane));
  }
  views_.clear();
}

void LiveViews::open(const DeviceRecord& device) {
  reap();
  views_.push_back(std::make_unique<LiveView>(context_, device, shared_, commands_));
}

void LiveViews::close_all() {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(CONSOLE_CLOSE_RELEASE_SECONDS));
  for (std::unique_ptr<LiveView>& view : views_) view->release_for_console_close(CONSOLE_CLOSE_RELEASE_SECONDS);
  // The requests still waiting for their students are cut within a moment,
  // so the console can end; a token one of them is granted later never
  // reaches the console, and the agent ends that session at its own limit.
  shared_.control_requests.shutdown(false);
  // Bounded by the requests' own time-out; a slow agent costs the teacher
  // at most about a second at closing.
  shared_.releases.wait_until(deadline + std::chrono::milliseconds(100));
  for (std::unique_ptr<LiveView>& view : views_) view->close();
  reap();
}

std::size_t LiveViews::count() const {
  return static_cast<std::size_t>(
      std::count_if(views_.begin(), views_.end(), [](const std::unique_ptr<LiveView>& view) { return !view->closed(); }));
}

LiveView* LiveViews::newest() const {
  for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
    if (!(*it)->closed()) return it->get();
  }
  return nullptr;
}

void LiveViews::reap() {
  for (auto it = views_.begin(); it != views_.end();) {
    if ((*it)->closed()) {
      // Its lane may still carry an input request; it is kept till idle.
      if (std::unique_ptr<InputLane> lane = (*it)->take_lane()) lanes_.push_back(std::move(lane));
      it = views_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(lanes_, [](const std::unique_ptr<InputLane>& lane) { return lane->idle(); });
}

}  // namespace deskmora
