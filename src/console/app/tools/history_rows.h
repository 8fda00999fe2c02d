// The activity history's lines, without widgets: one row of five texts per
// activity-log entry (the store's AuditRow), in the teacher's words.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "console/storage/local_time.h"
#include "console/storage/audit_row.h"

namespace deskmora {

struct HistoryRow {
  std::string time;
  std::string action;
  std::string devices;
  std::string result;
  std::string details;

  friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
};

// The Thai label of a logged action ("message" -> "ส่งข้อความ"); any other
// name unchanged.
std::string action_label(std::string_view action);

// The Thai words of a logged result ("success" -> "สำเร็จ"); any other word
// unchanged.
std::string result_label(std::string_view result);

// A logged time stamp in the teacher's local time, in Thai words:
// "2027-01-03T02:54:36+00:00" in Bangkok -> "3 ม.ค. 2570 09:54:36 น." (the
// Buddhist year, as Thai dates are read). A text that is no time stamp
// stays as it stands.
std::string history_time_text(std::string_view timestamp,
                              const std::function<LocalTime(std::time_t)>& local_time = local_time_at);

// The entry's time in local time and its result, both in Thai words, its
// action's label, its computers joined with ", ", and its details with their
// network failures in Thai (teacher_text). The file itself is never changed.
HistoryRow history_row(const AuditRow& entry,
                       const std::function<LocalTime(std::time_t)>& local_time = local_time_at);

}  // namespace deskmora
