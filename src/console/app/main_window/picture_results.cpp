// The screen pictures this window's thumbnail cycle asked for, and the data
// folder's probe its clock started, as the drain hands them over.
#include "console/app/main_window/main_window.h"

namespace deskmora {

void Deskmora::_on(const ThumbnailEvent& event) {
  DeviceEntry* entry = model_.find(event.device_key);
  // A computer that left the table meanwhile: nothing to keep it for.
  if (entry == nullptr) return;
  const FeedChange change = entry->screen.arrived(event.jpeg, event.unchanged);
  grid_->show_change(event.device_key, change, event.prepared);
  if (change.new_picture) model_.keep_pictures_within_budget(grid_->distance_from_view());
}

void Deskmora::_on(const ThumbnailErrorEvent& event) {
  DeviceEntry* entry = model_.find(event.device_key);
  if (entry == nullptr) return;
  grid_->show_change(event.device_key, entry->screen.failed(entry->record, model_.now()));
}

// The data folder's probe, which this window's clock started: the notices
// are shown again after the drain.
void Deskmora::_on(const StoreProbeEvent& event) { model_.store_probed(event); }

}  // namespace deskmora
