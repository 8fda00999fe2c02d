// The screen pictures this window's thumbnail cycle asked for, as the drain
// hands them over: the model's entry and the card take them.
#include "console/app/classroom/freshness.h"
#include "console/app/main_window/main_window.h"

namespace deskmora {

void Deskmora::_on(const ThumbnailEvent& event) {
  DeviceEntry* entry = model_.find(event.device_key);
  // A computer that left the table meanwhile: nothing to keep it for.
  if (entry == nullptr) return;
  entry->thumbnail_pending = false;
  // Its screen answers again: the card's status line comes from its record.
  if (entry->screen_unresponsive) {
    entry->screen_unresponsive = false;
    grid_->update_card(event.device_key);
  }
  // Bytes that did not decode leave the card's last picture and status; the
  // same bytes again leave the card as it is (unless its source was let go).
  if (event.unchanged) {
    // The same screen again: the picture shown is current.
    if (DeviceCard* card = grid_->card(event.device_key)) card->picture_accepted(model_.now());
  }
  if (!event.jpeg || (event.unchanged && entry->thumbnail_source)) return;
  entry->thumbnail_source = event.jpeg;
  entry->source_dropped = false;
  grid_->picture_arrived(event.device_key, event.prepared);
  grid_->keep_pictures_within_budget(model_);
}

void Deskmora::_on(const ThumbnailErrorEvent& event) {
  DeviceEntry* entry = model_.find(event.device_key);
  if (entry == nullptr) return;
  entry->thumbnail_pending = false;
  // A failed request alone does not mark a card that discovery still sees;
  // one that hung past UNRESPONSIVE_AFTER_SECONDS does (its screen does not
  // answer, whatever discovery says).
  const double now = model_.now();
  if (now - entry->thumbnail_requested_at > UNRESPONSIVE_AFTER_SECONDS) entry->screen_unresponsive = true;
  if (entry->screen_unresponsive || may_mark_unresponsive(entry->record, now)) {
    grid_->mark_unresponsive(event.device_key);
  }
}

}  // namespace deskmora
