#include "console/app/classroom/screen_feed.h"

#include <utility>

#include "console/app/classroom/freshness.h"

namespace deskmora {

PictureAccount::PictureAccount() : live_(std::make_shared<std::atomic<std::size_t>>(0)) {}

ThumbnailSource PictureAccount::counted(std::string jpeg) const {
  const std::size_t size = jpeg.size();
  auto* bytes = new std::string(std::move(jpeg));
  live_->fetch_add(size, std::memory_order_relaxed);
  return ThumbnailSource(bytes, [size, live = live_](const std::string* gone) {
    live->fetch_sub(size, std::memory_order_relaxed);
    delete gone;
  });
}

bool ScreenFeed::_hung(double now) const { return now - requested_at_ > UNRESPONSIVE_AFTER_SECONDS; }

bool ScreenFeed::wants_request(const DeviceRecord& device, double now, bool shown) const {
  return !pending_ && is_fresh(device, now) && (shown || !dropped_);
}

FeedChange ScreenFeed::request_sent(double now) {
  pending_ = true;
  requested_at_ = now;
  return {};
}

FeedChange ScreenFeed::arrived(ThumbnailSource source, bool unchanged) {
  FeedChange change;
  pending_ = false;
  change.answering_again = unresponsive_;
  unresponsive_ = false;
  change.same_picture = unchanged;
  // The same bytes again keep the source there is (unless it was let go).
  if (source && !(unchanged && source_)) {
    source_ = std::move(source);
    dropped_ = false;
    change.new_picture = true;
  }
  return change;
}

FeedChange ScreenFeed::failed(const DeviceRecord& device, double now) {
  FeedChange change;
  if (_hung(now)) unresponsive_ = true;
  pending_ = false;
  change.unresponsive = unresponsive_ || may_mark_unresponsive(device, now);
  return change;
}

FeedChange ScreenFeed::tick(double now) {
  FeedChange change;
  if (pending_ && _hung(now) && !unresponsive_) {
    unresponsive_ = true;
    change.unresponsive = true;
  }
  return change;
}

std::size_t ScreenFeed::drop() {
  const std::size_t bytes = kept_bytes();
  source_.reset();
  dropped_ = true;
  return bytes;
}

}  // namespace deskmora
