#include "console/app/classroom/device_search.h"

#include "lan_protocol/text.h"

namespace deskmora {

std::string search_query(std::string_view text) { return lan_protocol::case_fold(lan_protocol::trim(text)); }

bool matches_search(const DeviceRecord& device, std::string_view query) {
  if (query.empty()) return true;
  const std::string text = lan_protocol::case_fold(device.computer_name + " " + device.student_name + " " +
                                                   device.room_name + " " + device.address);
  return text.find(query) != std::string::npos;
}

}  // namespace deskmora
