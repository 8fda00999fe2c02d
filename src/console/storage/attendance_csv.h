// The attendance CSV file: UTF-8 with a byte-order mark (spreadsheets need it
// to read Thai), one header line and one line per attendance row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/storage/attendance_row.h"

namespace deskmora {

// Words of the file's header line. Spreadsheets and files already written
// know the header as it stands, so these never change; the attendance window
// heads its columns with the same words so that the teacher reads one name
// for one column on the screen and in the file.
inline constexpr const char* CSV_DATE_HEADING = "วันที่";
inline constexpr const char* CSV_STUDENT_HEADING = "ชื่อผู้เรียน";
inline constexpr const char* CSV_COMPUTER_HEADING = "ชื่อเครื่อง";
inline constexpr const char* CSV_SCHOOL_HEADING = "โรงเรียน";
inline constexpr const char* CSV_ROOM_HEADING = "ห้อง";
inline constexpr const char* CSV_ADDRESS_HEADING = "IP";
inline constexpr const char* CSV_FIRST_SEEN_HEADING = "เวลาแรก";
inline constexpr const char* CSV_LAST_SEEN_HEADING = "เวลาล่าสุด";

// One field in the file's dialect: quoted only when it holds a comma, a
// double quote, a CR or an LF, with inner quotes doubled. The names in these
// files come from the student computers and the file is opened in
// spreadsheets, so a field beginning with "=", "+", "-", "@", a tab or a CR
// is written with a leading apostrophe, so that it stays text and can never
// run as a formula.
std::string csv_field(std::string_view value);

// The whole file: byte-order mark, header, then per row the date exactly as
// given and the row's student_name, computer_name, school_name, room_name,
// address, first_seen and last_seen. Every line, the last included, ends
// with CR LF.
std::string attendance_csv_text(std::string_view date, const std::vector<AttendanceRow>& rows);

}  // namespace deskmora
