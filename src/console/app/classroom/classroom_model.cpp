#include "console/app/classroom/classroom_model.h"

#include <exception>
#include <iostream>
#include <utility>

#include "console/app/classroom/freshness.h"
#include "lan_protocol/text.h"

namespace deskmora {

namespace {

template <typename Write>
void write_store(const char* what, Write&& write) {
  try {
    write();
  } catch (const std::exception& error) {
    std::cerr << "deskmora: " << what << " failed: " << error.what() << '\n';
  }
}

}  // namespace

ClassroomModel::ClassroomModel(ClassroomStore& store, std::function<double()> clock)
    : store_(store), clock_(std::move(clock)) {}

void ClassroomModel::apply_round(std::vector<DeviceRecord> discovered) {
  const double seen_at = now();
  for (DeviceRecord& record : discovered) {
    if (devices_.contains(record.key())) record.last_seen = seen_at;
    devices_.put(record);
  }
  if (!discovered.empty()) {
    write_store("remembering the devices", [&] { store_.remember_devices(discovered); });
    if (seen_at - last_attendance_save_ >= ATTENDANCE_INTERVAL_SECONDS) {
      write_store("recording attendance", [&] { store_.record_attendance(discovered); });
      last_attendance_save_ = seen_at;
    }
  }
  remove_stale();
}

void ClassroomModel::remove_stale() {
  const double at = now();
  std::vector<std::string> stale;
  for (const auto& [key, entry] : devices_) {
    if (is_stale(entry.record, at)) stale.push_back(key);
  }
  for (const std::string& key : stale) {
    // A late picture or failure for it still arrives, and finds nothing.
    devices_.erase(key);
    selected_.erase(key);
  }
}

void ClassroomModel::clear_devices() { devices_.clear(); }

void ClassroomModel::set_selected(const std::string& key, bool selected) {
  if (selected) {
    selected_.insert(key);
  } else {
    selected_.erase(key);
  }
}

std::vector<std::string> ClassroomModel::select_matching(std::string_view search_text) {
  // Case folding here, lower case in the grid filter: for the few letters
  // where the two differ (ß folds to "ss") select-all may reach cards the
  // filter hides, or miss some it shows.
  const std::string query = lan_protocol::case_fold(lan_protocol::trim(search_text));
  std::vector<std::string> matched;
  for (const auto& [key, entry] : devices_) {
    const DeviceRecord& device = entry.record;
    if (!query.empty()) {
      const std::string text = lan_protocol::case_fold(device.computer_name + " " + device.student_name + " " +
                                                       device.room_name + " " + device.address);
      if (text.find(query) == std::string::npos) continue;
    }
    selected_.insert(key);
    matched.push_back(key);
  }
  return matched;
}

std::size_t ClassroomModel::selected_in_table() const {
  std::size_t count = 0;
  for (const std::string& key : selected_) count += devices_.contains(key) ? 1 : 0;
  return count;
}

std::vector<DeviceRecord> ClassroomModel::target_devices() const {
  const double at = now();
  std::vector<DeviceRecord> targets;
  auto take = [&](const DeviceRecord& record) {
    if (is_fresh(record, at)) targets.push_back(record);
  };
  if (targets_from_selection()) {
    for (const std::string& key : selected_) {
      if (const DeviceEntry* entry = devices_.find(key)) take(entry->record);
    }
  } else {
    for (const auto& [key, entry] : devices_) take(entry.record);
  }
  return targets;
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
