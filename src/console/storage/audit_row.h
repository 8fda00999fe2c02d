// One entry of the activity log as the history shows it, its members read
// leniently: the log is a file anyone may have edited, and an entry another
// version wrote may lack a member or hold another kind of value there.
#pragma once

#include <string>
#include <vector>

#include "lan_protocol/json_value.h"

namespace deskmora {

struct AuditRow {
  std::string timestamp;  // as written, e.g. "2027-01-03T09:54:36+07:00"
  std::string action;     // the logged name, known to this console or not
  // Each computer's name, or its address when it has none; elements of the
  // list that are not objects are left out.
  std::vector<std::string> computers;
  std::string result;
  std::string details;

  friend bool operator==(const AuditRow&, const AuditRow&) = default;
};

// A member "as text": empty when absent, null, false, zero or an empty text,
// list or object; otherwise its text form (display_text).
std::string member_text(const lan_protocol::Object& object, std::string_view name);

// The row of one entry; never fails.
AuditRow audit_row_of(const lan_protocol::Object& entry);

}  // namespace deskmora
