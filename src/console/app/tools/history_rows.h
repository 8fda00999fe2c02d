// The activity history's lines, without widgets: one row of five texts per
// activity-log entry, read leniently, since the log is a file anyone may
// have edited.
#pragma once

#include <string>
#include <string_view>

#include "lan_protocol/json_value.h"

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

// A member "as text": empty when absent, null, false, zero or an empty text,
// list or object; otherwise its text form (display_text).
std::string member_text(const lan_protocol::Object& object, std::string_view name);

// The entry's time and result as stored, its action's label, its computers'
// names (each computer's address when it has no name; elements that are not
// objects left out) joined with ", ", and its details.
HistoryRow history_row(const lan_protocol::Object& entry);

}  // namespace deskmora
