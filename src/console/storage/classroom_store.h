// ClassroomStore: the console's classroom records in classroom.json (devices
// last seen, seating layouts per room, daily attendance for the 60 most
// recent dates), the attendance CSV export, and the activity log beside it.
// Used on the UI thread only; it holds no open files between calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/model/device_record.h"
#include "console/platform/atomic_file.h"
#include "console/storage/attendance_row.h"
#include "console/storage/audit_row.h"
#include "console/storage/local_time.h"
#include "console/storage/log_action.h"
#include "console/storage/save_listeners.h"
#include "console/storage/text_map.h"
#include "lan_protocol/json_value.h"

namespace deskmora {

// The most devices classroom.json remembers: twice the most one round takes
// in (MAX_DEVICES_PER_ROUND of the classroom model), far above any lab, so
// that a room full of fleeting identities can't grow the file for ever.
inline constexpr std::size_t MAX_REMEMBERED_DEVICES = 2000;

inline constexpr const char* CLASSROOM_FILE_NAME = "classroom.json";
inline constexpr const char* CLASSROOM_TEMP_NAME = "classroom.tmp";
// The empty file check_writable() makes and removes at once.
inline constexpr const char* CLASSROOM_PROBE_NAME = "classroom.probe";
// A classroom.json that could not be read is kept before the first save
// replaces it, so a damaged or briefly unreadable file is not lost, as
// "classroom.damaged-YYYYMMDD-HHMMSS.json" (a number added when that is
// taken): a second damaged file never replaces the first one's copy.
inline constexpr std::size_t ATTENDANCE_DATES_KEPT = 60;
inline constexpr int LAYOUT_DEFAULT_ROWS = 5;
inline constexpr int LAYOUT_DEFAULT_COLUMNS = 6;
inline constexpr int LAYOUT_MIN_SIZE = 1;
inline constexpr int LAYOUT_MAX_SIZE = 12;
// An export's temporary file this old is no export still under way but the
// leftover of one cut off (the console killed half-way); the next export to
// that folder removes it.
inline constexpr std::chrono::seconds STALE_EXPORT_TEMP_AGE{5 * 60};

// A device as remember_devices() keeps it.
struct RememberedDevice {
  std::optional<std::string> computer_name;
  std::optional<std::string> school_name;
  std::optional<std::string> room_name;
  std::optional<std::string> address;

  friend bool operator==(const RememberedDevice&, const RememberedDevice&) = default;
};

struct Layout {
  int rows = LAYOUT_DEFAULT_ROWS;
  int columns = LAYOUT_DEFAULT_COLUMNS;
  TextMap seats;  // seat number -> device identity

  friend bool operator==(const Layout&, const Layout&) = default;
};

// The seams tests replace: the clock and the file operations.
struct StoreOptions {
  LocalClock clock = local_now;
  std::shared_ptr<FileOps> file_ops = system_file_ops();
};

class ClassroomStore {
 public:
  // Opens the store in `directory`, or in config_dir() when none is given,
  // creating the directory and its parents. Throws
  // std::filesystem::filesystem_error (the system's error) when the
  // directory can't be created. A missing or unreadable classroom.json gives
  // an empty document; nothing is written here.
  explicit ClassroomStore(std::optional<std::filesystem::path> directory = std::nullopt, StoreOptions options = {});
  // One store per document: a copy would save a diverging document over
  // the same file.
  ClassroomStore(const ClassroomStore&) = delete;
  ClassroomStore& operator=(const ClassroomStore&) = delete;
  ClassroomStore(ClassroomStore&&) = default;
  ClassroomStore& operator=(ClassroomStore&&) = default;

  // Trimmed school and room names joined by "|", fully case-folded.
  static std::string room_key(std::string_view school_name, std::string_view room_name);

  // Stores each device's computer_name, school_name, room_name and address
  // under its identity; saves once when any record changed. Throws what
  // save() throws. Past MAX_REMEMBERED_DEVICES records the oldest are
  // forgotten (see prune_remembered_devices).
  void remember_devices(std::span<const DeviceRecord> devices);

  // Brings the remembered devices down to `limit`: first those not seen
  // since the store was opened, then the others, each in the order they were
  // first remembered; never one that a seating layout names nor one of
  // `keep`. Returns how many it forgot; saves
  // nothing itself.
  std::size_t prune_remembered_devices(std::size_t limit, std::span<const DeviceRecord> keep = {});

  // The stored record of the device of `identity`; nothing when unknown.
  // Each field as text, nothing when the record lacks it.
  std::optional<RememberedDevice> remembered_device(const DeviceIdentity& identity) const;

  // The room's layout; 5 × 6 with no seats for an unknown room or when rows
  // or columns can't be read. Adds nothing to the document.
  Layout get_layout(std::string_view room_key) const;

  // Clamps rows and columns to 1..12, keeps only seats whose number is
  // decimal digits below rows × columns and whose identity is not empty,
  // replaces the room's layout and saves.
  void save_layout(std::string_view room_key, std::int64_t rows, std::int64_t columns, const TextMap& seats);

  // Records the logged-in students of `devices` at `when` (default: now) in
  // that date's list, keeps the 60 latest dates and saves, when at least one
  // device qualified. The date's list is added in memory in any case.
  void record_attendance(std::span<const DeviceRecord> devices, std::optional<LocalTime> when = std::nullopt);

  // The date's rows, their fields as text (empty when missing), only those
  // of `room_key` when it is not empty, sorted by first_seen then
  // student_name (stable).
  std::vector<AttendanceRow> attendance_rows(std::string_view date, std::string_view room_key = {}) const;

  // Writes the date's rows as the attendance CSV to `destination` and
  // returns how many rows were written. The file is written beside the
  // destination under a temporary name and renamed over it, so a failed
  // export leaves no half-written file and never damages the file it was to
  // replace. Temporary files of our naming older than STALE_EXPORT_TEMP_AGE
  // in that folder are removed first (remove_stale_temp_files). Throws std::filesystem::filesystem_error naming `destination`
  // with the system's error when the file can't be written.
  std::size_t export_attendance_csv(const std::filesystem::path& destination, std::string_view date,
                                    std::string_view room_key = {}) const;

  // Writes the whole document durably and atomically; the first save after
  // a classroom.json that could not be read keeps that file aside first.
  // Throws std::filesystem::filesystem_error (std::errc::file_too_large for
  // a document over CLASSROOM_MAX_BYTES, which could not be read back; the
  // system's error when the old file can't be kept aside or the new one
  // written); classroom.json then keeps its earlier content and the
  // in-memory document keeps the change for the next save.
  void save();

  // Whether a file can be made in a store's `directory` now (one is made
  // and removed at once), so that a directory turned read-only or gone is
  // known before the next save fails. Touches no store, so it may run on any
  // thread. Throws std::filesystem::filesystem_error naming the call and the
  // probe file.
  static void check_writable(const std::filesystem::path& directory);

  // Appends one entry to the activity log. Throws
  // std::filesystem::filesystem_error when the file can't be written.
  void audit(LogAction action, std::span<const DeviceRecord> devices, std::string_view result,
             std::string_view details = {});

  // The entries of the log's last max(limit, 1) lines, newest first, as
  // rows (read_audit_entries has them as they stand).
  std::vector<AuditRow> audit_rows(std::int64_t limit = 300) const;

  // The local time by the store's clock: what attendance is recorded at, so
  // a window asking for "today" agrees with the store about the date.
  LocalTime current_time() const { return options_.clock(); }

  const std::filesystem::path& directory() const { return directory_; }
  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& audit_path() const { return audit_path_; }
  const lan_protocol::Object& data() const { return data_; }
  // True when classroom.json existed at opening but could not be read (not
  // a readable JSON object, too large, not a file): the store started empty.
  bool found_damaged() const { return found_damaged_; }
  // Where that file was kept by the first save; nothing before it.
  const std::optional<std::filesystem::path>& damaged_copy() const { return damaged_copy_; }

  // Calls `listener` after every save that has written the document, and
  // with it whatever earlier failed saves had left only in memory, until
  // the returned watch goes. The listener must not throw.
  [[nodiscard]] SaveWatch watch_saves(std::function<void()> listener) { return saved_.add(std::move(listener)); }

 private:
  void _load();
  lan_protocol::Object& section(std::string_view name);
  const lan_protocol::Object& section(std::string_view name) const;

  std::filesystem::path directory_;
  std::filesystem::path path_;
  std::filesystem::path audit_path_;
  lan_protocol::Object data_;
  StoreOptions options_;
  // Identities remembered since opening: the devices of this lesson.
  std::set<std::string> seen_this_run_;
  bool found_damaged_ = false;
  // The document holds changes a failed save did not write.
  bool unsaved_ = false;
  bool keep_damaged_aside_ = false;
  std::optional<std::filesystem::path> damaged_copy_;
  SaveListeners saved_;
};

}  // namespace deskmora
