#include "agent/windows/fallback_frame_source.h"

#include <algorithm>
#include <utility>

namespace agent::windows {

FallbackFrameSource::FallbackFrameSource(Opener open_preferred, std::unique_ptr<FrameSource> fallback,
                                         SteadyClock clock, Note note)
    : open_(std::move(open_preferred)), fallback_(std::move(fallback)), clock_(std::move(clock)),
      note_(std::move(note)) {}

std::vector<MonitorArea> FallbackFrameSource::monitors() { return fallback_->monitors(); }

BgrxFrame FallbackFrameSource::grab(const MonitorArea& area) {
  if (!given_up_ && (!waiting_ || clock_() >= next_try_)) {
    try {
      const BgrxFrame frame = grab_preferred(area);
      waiting_ = false;
      wait_ = FIRST_WAIT_SECONDS;
      why_.clear();
      serve(Served::preferred);
      return frame;
    } catch (const CaptureUnavailable& e) {
      preferred_failed(e, true);
    } catch (const std::exception& e) {
      preferred_failed(e, false);
    }
  }
  const BgrxFrame frame = fallback_->grab(area);
  serve(Served::fallback);
  return frame;
}

BgrxFrame FallbackFrameSource::grab_preferred(const MonitorArea& area) {
  for (int attempt = 0;; ++attempt) {
    if (!preferred_) preferred_ = open_();
    try {
      return preferred_->grab(area);
    } catch (const CaptureLost&) {
      // Lost again straight after opening: the mode change or desktop
      // switch is still under way, so the fallback serves for a while.
      preferred_.reset();
      if (attempt > 0) throw;
    }
  }
}

void FallbackFrameSource::preferred_failed(const std::exception& e, bool for_good) {
  why_ = e.what();
  if (for_good) {
    given_up_ = true;
    preferred_.reset();
    return;
  }
  // A source that failed but was not lost stays open: what it keeps (a
  // duplication still waiting for its first frame) is still good.
  next_try_ = clock_() + wait_;
  waiting_ = true;
  wait_ = std::min(wait_ * 2, LAST_WAIT_SECONDS);
}

void FallbackFrameSource::serve(Served served) {
  if (served == served_) return;
  served_ = served;
  if (note_) note_(served, why_);
}

}  // namespace agent::windows
