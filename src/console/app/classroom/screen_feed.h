// One computer's screen as the console follows it: the last picture kept as
// its JPEG bytes, the request under way, whether its screen stopped
// answering, and whether the kept picture was let go for the memory budget.
// Each verb says what it changed, so the view shows that and nothing else.
// Lives on the UI thread, inside the computer's DeviceEntry.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "console/model/device_record.h"

namespace deskmora {

// A computer's last screen picture as the agent sent it: JPEG bytes, shared
// with the workers that render them and never changed.
using ThumbnailSource = std::shared_ptr<const std::string>;

// The kept sources of all computers together stay within this: the newest
// picture of every card in view and of the cards nearest to it (at the usual
// 20 to 80 KB a picture, thousands of cards; at the 8 MiB a picture may be,
// sixteen).
inline constexpr std::size_t PICTURE_BUDGET_BYTES = 128u << 20;
// The most bytes of screen pictures alive at once as sources (kept, or on
// their way to the UI thread): the kept budget and one large picture more.
// Past it, a worker lets go of a new picture for a card out of view (the
// card keeps what it has and its computer is asked again next round); a
// card in view always gets its own.
inline constexpr std::size_t MAX_LIVE_SOURCE_BYTES = 136u << 20;

// The bytes of every source alive, wherever it is held. Copies share one
// count, so a worker holds its own copy and a source may outlive the model
// that made the account; safe on any thread.
class PictureAccount {
 public:
  PictureAccount();

  // `jpeg` as a source, counted until its last holder lets go of it.
  ThumbnailSource counted(std::string jpeg) const;
  std::size_t live_bytes() const { return live_->load(std::memory_order_relaxed); }
  // Whether `bytes` more stay within MAX_LIVE_SOURCE_BYTES.
  bool has_room_for(std::size_t bytes) const { return live_bytes() + bytes <= MAX_LIVE_SOURCE_BYTES; }

 private:
  std::shared_ptr<std::atomic<std::size_t>> live_;
};

// What one verb changed, for the computer's card.
struct FeedChange {
  // A new source is kept: the card renders it.
  bool new_picture = false;
  // The screen is as the card shows it: its picture is current again.
  bool same_picture = false;
  // The screen answers again: the status line comes from the record.
  bool answering_again = false;
  // The card says "● ไม่ตอบสนอง".
  bool unresponsive = false;

  bool operator==(const FeedChange&) const = default;
};

class ScreenFeed {
 public:
  // The kept source, or null (none yet, or let go for the budget).
  const ThumbnailSource& source() const { return source_; }
  // The bytes the kept source counts against PICTURE_BUDGET_BYTES.
  std::size_t kept_bytes() const { return source_ ? source_->size() : 0; }
  // A screen request is under way: one at a time per computer.
  bool pending() const { return pending_; }
  // Its screen requests hang while discovery still sees it: the card says so
  // until a picture comes, whatever the discovery answers write.
  bool unresponsive() const { return unresponsive_; }
  // The source was let go for the budget; asked again only once in view.
  bool dropped() const { return dropped_; }

  // Whether to ask `device` (the feed's computer) for a picture at `now`:
  // seen within 12 s, no request under way, and, once its source was let
  // go, only while its card is `shown`.
  bool wants_request(const DeviceRecord& device, double now, bool shown) const;

  // A request went out at `now`.
  FeedChange request_sent(double now);
  // A picture came back: `source` is null for bytes that did not decode,
  // `unchanged` says they are the ones the request went out with. Either
  // way the screen answers; a new source is kept and ends a drop.
  FeedChange arrived(ThumbnailSource source, bool unchanged);
  // The request failed at `now`. One that hung past
  // UNRESPONSIVE_AFTER_SECONDS marks the screen unresponsive; a failure
  // alone shows so only once discovery has not seen `device` for as long.
  FeedChange failed(const DeviceRecord& device, double now);
  // A round's look at the request under way: one hanging too long marks the
  // screen unresponsive (shown at the card's next update).
  FeedChange tick(double now);
  // Lets go of the kept source for the budget; returns its bytes.
  std::size_t drop();

 private:
  // The one rule: the request under way went out more than
  // UNRESPONSIVE_AFTER_SECONDS ago, so the screen does not answer.
  bool _hung(double now) const;

  ThumbnailSource source_;
  bool pending_ = false;
  double requested_at_ = 0.0;  // the model's clock when the request went out
  bool unresponsive_ = false;
  bool dropped_ = false;
};

}  // namespace deskmora
