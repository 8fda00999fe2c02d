#include "console/storage/classroom_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <system_error>

#include "console/config/teacher_config.h"
#include "console/platform/line_end.h"
#include "console/platform/rescue_copy.h"
#include "console/platform/whole_file.h"
#include "console/storage/activity_log.h"
#include "console/storage/attendance_csv.h"
#include "console/storage/classroom_document.h"
#include "console/storage/store_json.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/text.h"

namespace deskmora {
namespace lp = lan_protocol;
namespace fs = std::filesystem;

namespace {

const lp::Object& empty_object() {
  static const lp::Object empty;
  return empty;
}

// Order does not matter; a missing or extra member makes them unequal.
bool same_members(const lp::Value& stored, const lp::Object& record) {
  if (!stored.is_object()) return false;
  const lp::Object& o = stored.as_object();
  if (o.size() != record.size()) return false;
  for (const auto& [key, value] : record) {
    const lp::Value* v = o.find(key);
    if (!v || !(*v == value)) return false;
  }
  return true;
}

bool all_ascii_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The stored rows or columns: the default when absent, nothing when it
// can't be read as a whole number, else clamped to 1..12.
std::optional<int> layout_size(const lp::Object& layout, std::string_view name, int fallback) {
  const lp::Value* v = layout.find(name);
  if (!v) return fallback;
  auto n = lp::read_integer(*v);
  if (!n) return std::nullopt;
  return static_cast<int>(n->clamp(LAYOUT_MIN_SIZE, LAYOUT_MAX_SIZE));
}

}  // namespace

ClassroomStore::ClassroomStore(std::optional<fs::path> directory, StoreOptions options)
    : directory_(directory ? std::move(*directory) : config_dir()), options_(std::move(options)) {
  if (!options_.clock) options_.clock = local_now;
  if (!options_.file_ops) options_.file_ops = system_file_ops();
  fs::create_directories(directory_);
  if (!fs::is_directory(directory_))
    throw fs::filesystem_error("create_directories", directory_, std::make_error_code(std::errc::not_a_directory));
  path_ = directory_ / CLASSROOM_FILE_NAME;
  audit_path_ = directory_ / AUDIT_FILE_NAME;
  _load();
}

void ClassroomStore::_load() {
  data_ = lp::Object();
  // Only a file that is surely absent starts a fresh document quietly; one
  // whose state can't even be read counts as unreadable. A file beyond the
  // limit is not read at all: it could not be parsed anyway.
  const FileRead read = read_file_up_to(path_, CLASSROOM_MAX_BYTES);
  if (read.status != FileReadStatus::missing) {
    std::optional<lp::Object> document;
    if (read.status == FileReadStatus::ok) document = read_classroom_document(read.bytes);
    if (document) {
      data_ = std::move(*document);
    } else {
      found_damaged_ = true;
      keep_damaged_aside_ = true;
    }
  }
  add_classroom_sections(data_);
}

lp::Object& ClassroomStore::section(std::string_view name) { return data_.find(name)->as_object(); }
const lp::Object& ClassroomStore::section(std::string_view name) const { return data_.find(name)->as_object(); }

std::string ClassroomStore::room_key(std::string_view school_name, std::string_view room_name) {
  std::string joined = lp::trim(school_name);
  joined += '|';
  joined += lp::trim(room_name);
  return lp::case_fold(joined);
}

void ClassroomStore::remember_devices(std::span<const DeviceRecord> devices) {
  lp::Object& stored = section("devices");
  bool changed = false;
  for (const DeviceRecord& d : devices) {
    lp::Object record;
    record.append_unique("computer_name", d.computer_name);
    record.append_unique("school_name", d.school_name);
    record.append_unique("room_name", d.room_name);
    record.append_unique("address", d.address);
    std::string identity = d.identity().text();
    seen_this_run_.insert(identity);
    const lp::Value* current = stored.find(identity);
    if (current && same_members(*current, record)) continue;
    stored.set(std::move(identity), std::move(record));
    changed = true;
  }
  if (stored.size() > MAX_REMEMBERED_DEVICES && prune_remembered_devices(MAX_REMEMBERED_DEVICES, devices) > 0) {
    changed = true;
  }
  // A save that failed earlier left changes only in memory: they go now.
  if (changed || unsaved_) save();
}

std::size_t ClassroomStore::prune_remembered_devices(std::size_t limit, std::span<const DeviceRecord> keep) {
  lp::Object& stored = section("devices");
  if (stored.size() <= limit) return 0;
  std::set<std::string> kept;
  for (const DeviceRecord& d : keep) kept.insert(d.identity().text());
  // Every identity a seat of any room names, whatever the device's record.
  for (const auto& [room, layout] : section("layouts")) {
    if (!layout.is_object()) continue;
    const lp::Value* seats = layout.as_object().find("seats");
    if (seats == nullptr || !seats->is_object()) continue;
    for (const auto& [seat, identity] : seats->as_object()) kept.insert(text_form(identity));
  }
  const std::size_t excess = stored.size() - limit;
  std::vector<std::string> forget;
  // Two passes over the document's order: devices of earlier lessons, then
  // this lesson's oldest.
  for (const bool this_run : {false, true}) {
    for (const auto& [identity, record] : stored) {
      if (forget.size() == excess) break;
      if (kept.count(identity) != 0 || (seen_this_run_.count(identity) != 0) != this_run) continue;
      forget.push_back(identity);
    }
  }
  std::set<std::string> gone(forget.begin(), forget.end());
  std::vector<lp::Object::Member> members;
  members.reserve(stored.size() - forget.size());
  for (const auto& [identity, record] : stored) {
    if (gone.count(identity) == 0) members.emplace_back(identity, record);
  }
  stored = lp::Object::from_unique_members(std::move(members));
  return forget.size();
}

std::optional<RememberedDevice> ClassroomStore::remembered_device(const DeviceIdentity& identity) const {
  const lp::Value* v = section("devices").find(identity.text());
  if (!v || !v->is_object()) return std::nullopt;
  struct Member {
    const char* name;
    std::optional<std::string> RememberedDevice::*field;
  };
  static constexpr Member MEMBERS[] = {{"computer_name", &RememberedDevice::computer_name},
                                       {"school_name", &RememberedDevice::school_name},
                                       {"room_name", &RememberedDevice::room_name},
                                       {"address", &RememberedDevice::address}};
  RememberedDevice device;
  for (const Member& member : MEMBERS) {
    if (const lp::Value* value = v->as_object().find(member.name)) device.*member.field = text_form(*value);
  }
  return device;
}

Layout ClassroomStore::get_layout(std::string_view room_key) const {
  const lp::Value* v = section("layouts").find(room_key);
  const lp::Object& stored = v && v->is_object() ? v->as_object() : empty_object();
  Layout layout;
  const auto rows = layout_size(stored, "rows", LAYOUT_DEFAULT_ROWS);
  const auto columns = layout_size(stored, "columns", LAYOUT_DEFAULT_COLUMNS);
  if (rows && columns) {
    layout.rows = *rows;
    layout.columns = *columns;
  }
  if (const lp::Value* seats = stored.find("seats"); seats && seats->is_object())
    for (const auto& [key, value] : seats->as_object()) layout.seats.set(key, text_form(value));
  return layout;
}

void ClassroomStore::save_layout(std::string_view room_key, std::int64_t rows, std::int64_t columns,
                                 const TextMap& seats) {
  rows = std::clamp<std::int64_t>(rows, LAYOUT_MIN_SIZE, LAYOUT_MAX_SIZE);
  columns = std::clamp<std::int64_t>(columns, LAYOUT_MIN_SIZE, LAYOUT_MAX_SIZE);
  const lp::Integer limit(rows * columns);
  lp::Object kept;
  for (const auto& [seat, identity] : seats) {
    if (identity.empty() || !all_ascii_digits(seat)) continue;
    auto number = lp::Integer::from_decimal(seat);
    if (!number || !(*number < limit)) continue;
    kept.set(seat, identity);
  }
  lp::Object record;
  record.append_unique("rows", rows);
  record.append_unique("columns", columns);
  record.append_unique("seats", std::move(kept));
  section("layouts").set(std::string(room_key), std::move(record));
  save();
}

void ClassroomStore::record_attendance(std::span<const DeviceRecord> devices, std::optional<LocalTime> when) {
  const LocalTime now = when ? *when : options_.clock();
  const std::string date = date_text(now);
  const std::string time = time_text(now);

  lp::Object& attendance = section("attendance");
  lp::Value* list = attendance.find(date);
  if (!list) {
    attendance.append_unique(date, lp::Array());
    list = attendance.find(date);
  } else if (!list->is_array()) {
    *list = lp::Array();
  }
  lp::Array& rows = list->as_array();

  bool changed = false;
  for (const DeviceRecord& d : devices) {
    if (!d.logged_in || d.student_name.empty()) continue;
    std::string row_key = d.identity().text();
    row_key += '|';
    row_key += lp::case_fold(d.student_name);
    auto found = std::find_if(rows.begin(), rows.end(), [&](const lp::Value& row) {
      if (!row.is_object()) return false;
      const lp::Value* key = row.as_object().find("key");
      return key && key->is_string() && key->as_string() == row_key;
    });
    if (found != rows.end()) {
      lp::Object& row = found->as_object();
      row.set("last_seen", time);
      row.set("address", d.address);
    } else {
      lp::Object row;
      row.append_unique("key", std::move(row_key));
      row.append_unique("student_name", d.student_name);
      row.append_unique("computer_name", d.computer_name);
      row.append_unique("school_name", d.school_name);
      row.append_unique("room_name", d.room_name);
      row.append_unique("address", d.address);
      row.append_unique("first_seen", time);
      row.append_unique("last_seen", time);
      rows.emplace_back(std::move(row));
    }
    changed = true;
  }
  if (!changed) {
    if (unsaved_) save();
    return;
  }

  if (attendance.size() > ATTENDANCE_DATES_KEPT) {
    std::vector<std::string> dates;
    dates.reserve(attendance.size());
    for (const auto& member : attendance) dates.push_back(member.first);
    std::sort(dates.begin(), dates.end());
    dates.resize(dates.size() - ATTENDANCE_DATES_KEPT);
    for (const std::string& old : dates) attendance.erase(old);
  }
  save();
}

std::vector<AttendanceRow> ClassroomStore::attendance_rows(std::string_view date, std::string_view room_key) const {
  std::vector<AttendanceRow> out;
  const lp::Value* list = section("attendance").find(date);
  if (!list || !list->is_array()) return out;
  for (const lp::Value& element : list->as_array()) {
    if (!element.is_object()) continue;
    AttendanceRow row;
    for (const AttendanceMember& member : ATTENDANCE_MEMBERS) {
      if (const lp::Value* value = element.as_object().find(member.name)) row.*member.field = text_form(*value);
    }
    if (!room_key.empty() && ClassroomStore::room_key(row.school_name, row.room_name) != room_key) continue;
    out.push_back(std::move(row));
  }
  std::stable_sort(out.begin(), out.end(), [](const AttendanceRow& a, const AttendanceRow& b) {
    if (a.first_seen != b.first_seen) return a.first_seen < b.first_seen;
    return a.student_name < b.student_name;
  });
  return out;
}

std::size_t ClassroomStore::export_attendance_csv(const fs::path& destination, std::string_view date,
                                                  std::string_view room_key) const {
  const auto rows = attendance_rows(date, room_key);
  // Written in place, a full disk or a pulled USB stick would leave the
  // teacher a truncated list, or no list at all where last week's stood.
  // A console killed during an earlier export left its temporary file
  // here; old enough, it can be no export still under way.
  remove_stale_temp_files(destination.parent_path(), STALE_EXPORT_TEMP_AGE);
  const fs::path temp = temp_path_beside(destination);
  try {
    replace_file_durably(*options_.file_ops, destination, temp, attendance_csv_text(date, rows));
  } catch (const fs::filesystem_error& error) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    // The teacher chose the destination and never saw the temporary name.
    throw fs::filesystem_error("export_attendance_csv", destination, error.code());
  }
  return rows.size();
}

void ClassroomStore::check_writable(const fs::path& directory) {
  const fs::path probe = directory / CLASSROOM_PROBE_NAME;
  errno = 0;
  std::ofstream file(probe, std::ios::binary | std::ios::trunc);
  if (!file) {
    const int error = errno != 0 ? errno : EACCES;
    throw fs::filesystem_error("open", probe, std::error_code(error, std::generic_category()));
  }
  file.close();
  std::error_code ignored;
  fs::remove(probe, ignored);
}

void ClassroomStore::save() {
  // Cleared only once the document is on disk.
  unsaved_ = true;
  const std::string text = document_text(data_, LINE_END);
  if (text.size() > CLASSROOM_MAX_BYTES)
    throw fs::filesystem_error("save", path_, std::make_error_code(std::errc::file_too_large));
  if (keep_damaged_aside_) {
    // Until the old file is safe, nothing replaces it: the save fails and the
    // next one tries again. A file someone has since removed needs no copy.
    std::error_code ec;
    if (fs::symlink_status(path_, ec).type() != fs::file_type::not_found) {
      const LocalTime now = options_.clock();
      char stamp[80];
      std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour,
                    now.minute, now.second);
      damaged_copy_ = keep_aside(path_, stamp);
    }
    keep_damaged_aside_ = false;
  }
  replace_file_durably(*options_.file_ops, path_, directory_ / CLASSROOM_TEMP_NAME, text);
  unsaved_ = false;
  saved_.notify();
}

void ClassroomStore::audit(LogAction action, std::span<const DeviceRecord> devices, std::string_view result,
                           std::string_view details) {
  const lp::Object entry = audit_entry(options_.clock(), action, devices, result, details);
  append_to_file(*options_.file_ops, audit_path_, audit_line(entry, LINE_END));
}

std::vector<AuditRow> ClassroomStore::audit_rows(std::int64_t limit) const {
  std::vector<AuditRow> rows;
  for (const lp::Object& entry : read_audit_entries(audit_path_, limit)) rows.push_back(audit_row_of(entry));
  return rows;
}

}  // namespace deskmora
