// One student's attendance on one date, as classroom.json keeps it, and the
// names its fields have there.
#pragma once

#include <string>

namespace deskmora {

struct AttendanceRow {
  std::string student_name;
  std::string computer_name;
  std::string school_name;
  std::string room_name;
  std::string address;
  std::string first_seen;  // "HH:MM:SS", local time
  std::string last_seen;

  friend bool operator==(const AttendanceRow&, const AttendanceRow&) = default;
};

// A field of the row and its member name in the document.
struct AttendanceMember {
  const char* name;
  std::string AttendanceRow::*field;
};

// Every field, in the attendance CSV's order.
inline constexpr AttendanceMember ATTENDANCE_MEMBERS[] = {
    {"student_name", &AttendanceRow::student_name}, {"computer_name", &AttendanceRow::computer_name},
    {"school_name", &AttendanceRow::school_name},   {"room_name", &AttendanceRow::room_name},
    {"address", &AttendanceRow::address},           {"first_seen", &AttendanceRow::first_seen},
    {"last_seen", &AttendanceRow::last_seen},
};

}  // namespace deskmora
