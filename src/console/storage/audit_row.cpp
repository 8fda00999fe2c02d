#include "console/storage/audit_row.h"

#include "console/model/device_record.h"
#include "lan_protocol/text.h"

namespace deskmora {

namespace lp = lan_protocol;

std::string member_text(const lp::Object& object, std::string_view name) {
  const lp::Value* value = object.find(name);
  if (lp::is_false_like(value)) return {};
  return display_text(*value);
}

AuditRow audit_row_of(const lp::Object& entry) {
  AuditRow row;
  row.timestamp = member_text(entry, "timestamp");
  row.action = member_text(entry, "action");
  if (const lp::Value* devices = entry.find("devices"); devices && devices->is_array()) {
    for (const lp::Value& device : devices->as_array()) {
      if (!device.is_object()) continue;
      std::string name = member_text(device.as_object(), "computer_name");
      if (name.empty()) name = member_text(device.as_object(), "address");
      row.computers.push_back(std::move(name));
    }
  }
  row.result = member_text(entry, "result");
  row.details = member_text(entry, "details");
  return row;
}

}  // namespace deskmora
