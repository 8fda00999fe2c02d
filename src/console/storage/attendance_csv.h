// The attendance CSV file: UTF-8 with a byte-order mark (spreadsheets need it
// to read Thai), one header line and one line per attendance row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/storage/text_map.h"

namespace deskmora {

// One field in the file's dialect: quoted only when it holds a comma, a
// double quote, a CR or an LF, with inner quotes doubled. The names in these
// files come from the student computers and the file is opened in
// spreadsheets, so a field beginning with "=", "+", "-", "@", a tab or a CR
// is written with a leading apostrophe, so that it stays text and can never
// run as a formula.
std::string csv_field(std::string_view value);

// The whole file: byte-order mark, header, then per row the date exactly as
// given and the row's student_name, computer_name, school_name, room_name,
// address, first_seen and last_seen (empty when missing). Every line, the
// last included, ends with CR LF.
std::string attendance_csv_text(std::string_view date, const std::vector<TextMap>& rows);

}  // namespace deskmora
