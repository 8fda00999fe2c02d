#include "console/storage/attendance_csv.h"

#include <array>

namespace deskmora {
namespace {

constexpr std::array<const char*, 8> kHeadings = {
    CSV_DATE_HEADING, CSV_STUDENT_HEADING, CSV_COMPUTER_HEADING,   CSV_SCHOOL_HEADING,
    CSV_ROOM_HEADING, CSV_ADDRESS_HEADING, CSV_FIRST_SEEN_HEADING, CSV_LAST_SEEN_HEADING,
};
constexpr std::array<const char*, 7> kRowMembers = {
    "student_name", "computer_name", "school_name", "room_name", "address", "first_seen", "last_seen",
};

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

void append_line(std::string& out, const std::array<std::string, 8>& fields) {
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

std::string attendance_csv_text(std::string_view date, const std::vector<TextMap>& rows) {
  std::string out = "\xEF\xBB\xBF";
  std::array<std::string, 8> fields;
  for (std::size_t i = 0; i < kHeadings.size(); ++i) fields[i] = kHeadings[i];
  append_line(out, fields);
  for (const TextMap& row : rows) {
    fields[0] = std::string(date);
    for (std::size_t i = 0; i < kRowMembers.size(); ++i) fields[i + 1] = row.get(kRowMembers[i]);
    append_line(out, fields);
  }
  return out;
}

}  // namespace deskmora
