// The console's live views, owned by the main window: opening one for a
// computer as the device table has it now (as the LiveViewOpener), and
// closing them all with the console, releasing every session they hold.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "console/app/classroom/command_runner.h"
#include "console/app/classroom/live_view_opener.h"
#include "console/app/context/console_context.h"
#include "console/app/live_view/input_lane.h"
#include "console/app/live_view/live_view.h"
#include "console/model/device_record.h"

namespace deskmora {

// The stop requests of close_all() together get about this long.
inline constexpr double CONSOLE_CLOSE_RELEASE_SECONDS = 1.0;

class LiveViews final : public LiveViewOpener {
 public:
  // The views' restart and shutdown go to `commands`.
  LiveViews(ConsoleContext& context, CommandRunner& commands);
  // Views still open go without close(), as with their main window; then
  // the requests still under way on their lanes and releases are waited for.
  ~LiveViews();
  LiveViews(const LiveViews&) = delete;
  LiveViews& operator=(const LiveViews&) = delete;

  // A new live view of the snapshot `device` (several may show one
  // computer); nothing once the console is closing.
  void open(const DeviceRecord& device) override;
  // Before the main window stops its workers: every held session gets its
  // stop request at once (about a second in all, waited for here) and its
  // "stopped" entry, the control requests still waiting are cut, then
  // every view closes.
  void close_all();
  // Views open now.
  std::size_t count() const;

  // The views, open ones and ones closed but not yet destroyed (tests).
  const std::vector<std::unique_ptr<LiveView>>& views() const { return views_; }
  // The newest open view, or null.
  LiveView* newest() const;
  // Destroys the closed views now (it otherwise happens on the UI thread's
  // next turn after a close).
  void reap();

 private:
  ConsoleContext& context_;
  CommandRunner& commands_;
  // Declared first, so it goes last: the views' input requests may still be
  // under way on them after the views and their shared parts have gone.
  std::vector<std::unique_ptr<InputLane>> lanes_;
  LiveViewShared shared_;
  std::vector<std::unique_ptr<LiveView>> views_;
  ui::Lifeline lifeline_;
};

}  // namespace deskmora
