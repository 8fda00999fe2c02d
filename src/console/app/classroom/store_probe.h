// The data folder's once-a-second probe, run on a worker so that a slow or
// hung disk never holds the UI thread: its outcome comes back as a
// StoreProbeEvent for ClassroomModel::store_probed.
#pragma once

#include <filesystem>

#include "console/app/classroom/ui_events.h"
#include "console/concurrency/thread_pool.h"

namespace deskmora {

// Whether a file can be made in `directory` now (ClassroomStore::check_writable),
// as the event that reports it.
StoreProbeEvent probe_store(const std::filesystem::path& directory);

// probe_store on `pool`, its event posted to `events`; false, running
// nothing, when the pool takes no more work.
bool probe_store_in_background(ThreadPool& pool, UiEventQueue& events, std::filesystem::path directory);

}  // namespace deskmora
