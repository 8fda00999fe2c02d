#include "console/app/tools/history_rows.h"

#include <array>
#include <cstdio>
#include <exception>
#include <optional>

#include "console/app/classroom/failure_words.h"
#include "console/storage/log_action.h"

namespace deskmora {

std::string action_label(std::string_view action) {
  const std::optional<LogAction> known = parse_log_action(action);
  if (!known) return std::string(action);
  switch (*known) {
    case LogAction::message: return "ส่งข้อความ";
    case LogAction::lock: return "ล็อกหน้าจอ";
    case LogAction::unlock: return "ปลดล็อก";
    case LogAction::restart: return "รีสตาร์ต";
    case LogAction::shutdown: return "ปิดเครื่อง";
    case LogAction::remote_request: return "ขอสิทธิ์ควบคุม";
    case LogAction::remote_control: return "ควบคุมระยะไกล";
  }
  return std::string(action);
}

std::string result_label(std::string_view result) {
  struct Label {
    std::string_view result;
    const char* label;
  };
  static constexpr Label LABELS[] = {
      {"success", "สำเร็จ"},          {"partial", "สำเร็จบางเครื่อง"}, {"failed", "ไม่สำเร็จ"},
      {"approved", "นักเรียนอนุญาต"}, {"denied", "ไม่ได้รับอนุญาต"},   {"stopped", "หยุดควบคุมแล้ว"},
  };
  for (const Label& l : LABELS)
    if (l.result == result) return l.label;
  return std::string(result);
}

std::string history_time_text(std::string_view timestamp, const std::function<LocalTime(std::time_t)>& local_time) {
  static constexpr std::array<const char*, 12> MONTHS = {"ม.ค.", "ก.พ.", "มี.ค.", "เม.ย.", "พ.ค.", "มิ.ย.",
                                                         "ก.ค.", "ส.ค.", "ก.ย.", "ต.ค.", "พ.ย.", "ธ.ค."};
  // The Buddhist era is 543 years ahead of the Common Era.
  constexpr int BUDDHIST_ERA_OFFSET = 543;
  const std::optional<std::time_t> instant = read_iso_timestamp(timestamp);
  if (!instant) return std::string(timestamp);
  LocalTime t;
  try {
    t = local_time(*instant);
  } catch (const std::exception&) {
    return std::string(timestamp);
  }
  if (t.month < 1 || t.month > 12) return std::string(timestamp);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return std::to_string(t.day) + " " + MONTHS[static_cast<std::size_t>(t.month - 1)] + " " +
         std::to_string(t.year + BUDDHIST_ERA_OFFSET) + " " + clock + " น.";
}

HistoryRow history_row(const AuditRow& entry, const std::function<LocalTime(std::time_t)>& local_time) {
  HistoryRow row;
  row.time = history_time_text(entry.timestamp, local_time);
  row.action = action_label(entry.action);
  for (std::size_t i = 0; i < entry.computers.size(); ++i) {
    if (i > 0) row.devices += ", ";
    row.devices += entry.computers[i];
  }
  row.result = result_label(entry.result);
  row.details = teacher_text(entry.details);
  return row;
}

}  // namespace deskmora
