// The teacher's search over the room: what the card filter shows and what
// "เลือกทั้งหมด" selects are the same computers.
#pragma once

#include <string>
#include <string_view>

#include "console/model/device_record.h"

namespace deskmora {

// The search text as it is matched: trimmed and case-folded (full folding,
// so "ß" matches "ss"). Empty matches every computer.
std::string search_query(std::string_view text);

// Whether `device`'s computer name, student name, room and address, joined
// with spaces so that a query may run from one field into the next and
// case-folded, hold `query` (from search_query).
bool matches_search(const DeviceRecord& device, std::string_view query);

}  // namespace deskmora
