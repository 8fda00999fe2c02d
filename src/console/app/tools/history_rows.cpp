#include "console/app/tools/history_rows.h"

#include <array>
#include <cstdio>
#include <exception>
#include <optional>

#include "console/app/classroom/failure_words.h"
#include "console/model/device_record.h"
#include "console/storage/log_action.h"
#include "lan_protocol/text.h"

namespace deskmora {

namespace lp = lan_protocol;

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

std::string member_text(const lp::Object& object, std::string_view name) {
  const lp::Value* value = object.find(name);
  if (lp::is_false_like(value)) return {};
  return display_text(*value);
}

HistoryRow history_row(const lp::Object& entry, const std::function<LocalTime(std::time_t)>& local_time) {
  HistoryRow row;
  row.time = history_time_text(member_text(entry, "timestamp"), local_time);
  row.action = action_label(member_text(entry, "action"));
  if (const lp::Value* devices = entry.find("devices"); devices && devices->is_array()) {
    bool first = true;
    for (const lp::Value& device : devices->as_array()) {
      if (!device.is_object()) continue;
      std::string name = member_text(device.as_object(), "computer_name");
      if (name.empty()) name = member_text(device.as_object(), "address");
      if (!first) row.devices += ", ";
      row.devices += name;
      first = false;
    }
  }
  row.result = result_label(member_text(entry, "result"));
  row.details = teacher_text(member_text(entry, "details"));
  return row;
}

}  // namespace deskmora
