#include "console/app/tools/history_rows.h"

#include "console/model/device_record.h"
#include "lan_protocol/text.h"

namespace deskmora {

namespace lp = lan_protocol;

std::string action_label(std::string_view action) {
  struct Label {
    std::string_view action;
    const char* label;
  };
  static constexpr Label LABELS[] = {
      {"message", "ส่งข้อความ"},           {"lock", "ล็อกหน้าจอ"},       {"unlock", "ปลดล็อก"},
      {"restart", "รีสตาร์ต"},             {"shutdown", "ปิดเครื่อง"},    {"remote_request", "ขอสิทธิ์ควบคุม"},
      {"remote_control", "ควบคุมระยะไกล"},
  };
  for (const Label& l : LABELS)
    if (l.action == action) return l.label;
  return std::string(action);
}

std::string member_text(const lp::Object& object, std::string_view name) {
  const lp::Value* value = object.find(name);
  if (lp::is_false_like(value)) return {};
  return display_text(*value);
}

HistoryRow history_row(const lp::Object& entry) {
  HistoryRow row;
  row.time = member_text(entry, "timestamp");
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
  row.result = member_text(entry, "result");
  row.details = member_text(entry, "details");
  return row;
}

}  // namespace deskmora
