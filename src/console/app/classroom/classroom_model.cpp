#include "console/app/classroom/classroom_model.h"

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "console/app/classroom/device_search.h"
#include "console/app/classroom/failure_words.h"
#include "console/app/classroom/freshness.h"
#include "console/log/log.h"

namespace deskmora {

namespace {

// Runs one write of the records; a failure is logged and kept in `failure`
// until a write succeeds (each write saves the whole document, so one that
// succeeds has saved what the failed ones could not).
template <typename Write>
void write_store(const char* what, std::string& failure, Write&& write) {
  try {
    write();
    failure.clear();
  } catch (const std::exception& error) {
    failure = file_failure_words(error);
    logging::report(std::string(what) + " failed: " + error.what());
  }
}

// The answers within the bounds, in their order; the rest counted in
// `skipped`. A device the table knows always counts as known to its address.
std::vector<DeviceRecord> within_bounds(std::vector<DeviceRecord> discovered, const DeviceTable& table,
                                        std::size_t& skipped, std::string& example) {
  std::unordered_map<std::string, std::size_t> per_address;
  for (const auto& [key, entry] : table) ++per_address[entry.record.address];
  std::unordered_set<DeviceKey> taken;
  std::vector<DeviceRecord> kept;
  kept.reserve(std::min(discovered.size(), MAX_DEVICES_PER_ROUND));
  std::size_t table_size = table.size();
  for (DeviceRecord& record : discovered) {
    DeviceKey key = record.key();
    if (taken.count(key) != 0) {
      // The same device twice in one round: the later answer wins, as the
      // table would have it.
      for (DeviceRecord& earlier : kept) {
        if (earlier.key() == key) earlier = std::move(record);
      }
      continue;
    }
    const bool known = table.contains(key);
    const bool fits = kept.size() < MAX_DEVICES_PER_ROUND &&
                      (known || (per_address[record.address] < MAX_DEVICES_PER_ADDRESS && table_size < MAX_DEVICES));
    if (!fits) {
      if (skipped++ == 0) example = record.address;
      continue;
    }
    if (!known) {
      ++per_address[record.address];
      ++table_size;
    }
    taken.insert(std::move(key));
    kept.push_back(std::move(record));
  }
  return kept;
}

}  // namespace

ClassroomModel::ClassroomModel(ClassroomStore& store, MonotonicClock clock)
    : store_(store), clock_(std::move(clock)) {}

std::size_t ClassroomModel::apply_round(std::vector<DeviceRecord> answers) {
  const double seen_at = now();
  std::size_t skipped = 0;
  std::string example;
  std::vector<DeviceRecord> discovered = within_bounds(std::move(answers), devices_, skipped, example);
  // One line when a flood starts or changes, not one every round it goes on.
  if (skipped > 0 && skipped != last_skipped_) {
    logging::report("discovery: " + std::to_string(skipped) + " answers skipped (first from " + example +
                    "): more than " + std::to_string(MAX_DEVICES_PER_ADDRESS) + " devices at one address, " +
                    std::to_string(MAX_DEVICES_PER_ROUND) + " in one round or " + std::to_string(MAX_DEVICES) +
                    " in all");
  }
  last_skipped_ = skipped;
  for (DeviceRecord& record : discovered) {
    if (devices_.contains(record.key())) record.last_seen = seen_at;
    devices_.put(record);
  }
  if (!discovered.empty()) {
    ++store_writes_;
    write_store("remembering the devices", store_failure_, [&] { store_.remember_devices(discovered); });
    if (seen_at - last_attendance_save_ >= ATTENDANCE_INTERVAL_SECONDS) {
      ++store_writes_;
      write_store("recording attendance", store_failure_, [&] { store_.record_attendance(discovered); });
      last_attendance_save_ = seen_at;
    }
  }
  remove_stale();
  return skipped;
}

void ClassroomModel::check_store(const StartProbe& start_probe) {
  if (store_failure_.empty()) {
    if (probe_pending_) return;  // a slow folder: one probe at a time
    probe_after_writes_ = store_writes_;
    probe_pending_ = start_probe(store_.directory());
    return;
  }
  ++store_writes_;
  try {
    store_.save();
    logging::report("saving the classroom again succeeded");
    store_failure_.clear();
    logged_failure_.clear();
  } catch (const std::exception& error) {
    // The teacher reads why in Thai words; the log keeps the system's text,
    // once for each new reason.
    store_failure_ = file_failure_words(error);
    _log_failure("saving the classroom again", error.what());
  }
}

void ClassroomModel::store_probed(const StoreProbeEvent& outcome) {
  probe_pending_ = false;
  if (store_writes_ != probe_after_writes_) return;
  if (outcome.error.empty()) {
    store_failure_.clear();
    logged_failure_.clear();
    return;
  }
  store_failure_ = outcome.words;
  _log_failure("checking the classroom folder", outcome.error);
}

void ClassroomModel::_log_failure(const char* what, const std::string& error) {
  if (error == logged_failure_) return;
  logged_failure_ = error;
  logging::report(std::string(what) + " failed: " + logged_failure_);
}

void ClassroomModel::remove_stale() {
  const double at = now();
  std::vector<DeviceKey> stale;
  for (const auto& [key, entry] : devices_) {
    if (is_stale(entry.record, at)) stale.push_back(key);
  }
  for (const DeviceKey& key : stale) {
    // A late picture or failure for it still arrives, and finds nothing.
    devices_.erase(key);
    selected_.erase(key);
  }
}

void ClassroomModel::clear_devices() { devices_.clear(); }

void ClassroomModel::set_selected(const DeviceKey& key, bool selected) {
  if (selected) {
    selected_.insert(key);
  } else {
    selected_.erase(key);
  }
}

std::vector<DeviceKey> ClassroomModel::select_matching(std::string_view search_text) {
  const std::string query = search_query(search_text);
  std::vector<DeviceKey> matched;
  for (const auto& [key, entry] : devices_) {
    if (!matches_search(entry.record, query)) continue;
    selected_.insert(key);
    matched.push_back(key);
  }
  return matched;
}

std::size_t ClassroomModel::selected_in_table() const {
  std::size_t count = 0;
  for (const DeviceKey& key : selected_) count += devices_.contains(key) ? 1 : 0;
  return count;
}

std::vector<DeviceRecord> ClassroomModel::target_devices() const {
  const double at = now();
  std::vector<DeviceRecord> targets;
  auto take = [&](const DeviceRecord& record) {
    if (is_fresh(record, at)) targets.push_back(record);
  };
  if (targets_from_selection()) {
    for (const DeviceKey& key : selected_) {
      if (const DeviceEntry* entry = devices_.find(key)) take(entry->record);
    }
  } else {
    for (const auto& [key, entry] : devices_) take(entry.record);
  }
  return targets;
}

std::size_t ClassroomModel::keep_pictures_within_budget(const ViewDistance& distance) {
  std::size_t kept = 0;
  for (const auto& [key, entry] : devices_) kept += entry.screen.kept_bytes();
  if (kept <= PICTURE_BUDGET_BYTES) return 0;

  struct Candidate {
    double distance;
    ScreenFeed* screen;
  };
  std::vector<Candidate> candidates;
  for (auto& [key, entry] : devices_) {
    if (!entry.screen.source()) continue;
    const std::optional<double> away = distance(key);
    if (away) candidates.push_back({*away, &entry.screen});
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.distance > b.distance; });
  std::size_t released = 0;
  for (const Candidate& candidate : candidates) {
    if (kept <= PICTURE_BUDGET_BYTES) break;
    const std::size_t size = candidate.screen->drop();
    kept -= size;
    released += size;
  }
  return released;
}

ClassroomModel::Counts ClassroomModel::counts() const {
  const double at = now();
  Counts counts;
  for (const auto& [key, entry] : devices_) {
    if (!is_online(entry.record, at)) continue;
    ++counts.online;
    if (entry.record.logged_in) ++counts.logged_in;
  }
  return counts;
}

}  // namespace deskmora
