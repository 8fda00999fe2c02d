#include "console/storage/attendance_csv.h"

#include <array>
#include <iterator>

namespace deskmora {
namespace {

// The columns after the date's.
struct CsvColumn {
  const char* heading;
  std::string AttendanceRow::*field;
};
constexpr CsvColumn ROW_COLUMNS[] = {
    {CSV_STUDENT_HEADING, &AttendanceRow::student_name}, {CSV_COMPUTER_HEADING, &AttendanceRow::computer_name},
    {CSV_SCHOOL_HEADING, &AttendanceRow::school_name},   {CSV_ROOM_HEADING, &AttendanceRow::room_name},
    {CSV_ADDRESS_HEADING, &AttendanceRow::address},      {CSV_FIRST_SEEN_HEADING, &AttendanceRow::first_seen},
    {CSV_LAST_SEEN_HEADING, &AttendanceRow::last_seen},
};
constexpr std::size_t FIELDS = 1 + std::size(ROW_COLUMNS);

bool starts_formula(std::string_view value) {
  if (value.empty()) return false;
  switch (value.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': return true;
    default: return false;
  }
}

void append_line(std::string& out, const std::array<std::string, FIELDS>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out.push_back(',');
    out += csv_field(fields[i]);
  }
  out += "\r\n";
}

}  // namespace

std::string csv_field(std::string_view value) {
  std::string text;
  if (starts_formula(value)) text.push_back('\'');
  text.append(value);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string attendance_csv_text(std::string_view date, const std::vector<AttendanceRow>& rows) {
  std::string out = "\xEF\xBB\xBF";
  std::array<std::string, FIELDS> fields;
  fields[0] = CSV_DATE_HEADING;
  for (std::size_t i = 0; i < std::size(ROW_COLUMNS); ++i) fields[i + 1] = ROW_COLUMNS[i].heading;
  append_line(out, fields);
  for (const AttendanceRow& row : rows) {
    fields[0] = std::string(date);
    for (std::size_t i = 0; i < std::size(ROW_COLUMNS); ++i) fields[i + 1] = row.*ROW_COLUMNS[i].field;
    append_line(out, fields);
  }
  return out;
}

}  // namespace deskmora
