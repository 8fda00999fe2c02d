// The JSON texts of the wire format. Canonical text is what signatures cover;
// compact text and compact ASCII text go on the wire and into the activity
// log; the indented text is the form of the console's data files.
//
// Policy for text that cannot be written: a string or key holding a lone
// surrogate has no UTF-8 form. By default every writer whose output is UTF-8
// throws JsonEncodingError for it, as a signature must cover exactly what was
// received. The console's own data files pass Unencodable::escape instead: a
// lone surrogate becomes its \udXXX escape (which reads back as the same
// string) and a byte that is not UTF-8 at all becomes U+FFFD, so one odd name
// from a student computer can never stop the records from being saved.
// Compact ASCII text always escapes lone surrogates.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lan_protocol/json_value.h"

namespace lan_protocol {

enum class Unencodable : std::uint8_t { fail, escape };

class JsonEncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Canonical text: no white space, members of every object sorted by key in
// code-point order, strings with the short escapes, non-ASCII raw. The
// top-level member "signature" is left out when `drop_top_signature`.
std::string write_canonical(const Value& value, bool drop_top_signature = false);
// The same for an object, without copying it into a Value first (signing and
// verification write every payload this way).
std::string write_canonical(const Object& object, bool drop_top_signature = false);

// Compact text: as canonical, but members in insertion order and none dropped.
std::string write_compact(const Value& value, Unencodable policy = Unencodable::fail);

// Compact ASCII text: as compact, with every character outside U+0020..U+007E
// escaped as \uXXXX (surrogate pairs above U+FFFF). Never throws.
std::string write_compact_ascii(const Value& value);

// Indented text: members in insertion order, `indent` spaces per level,
// ": " between key and value, "," ending every line but the last, {} and []
// for empty containers, compact escapes with non-ASCII raw, no final line
// break. Lines end with `line_end`.
std::string write_indented(const Value& value, int indent, std::string_view line_end,
                           Unencodable policy = Unencodable::fail);
std::string write_indented(const Object& object, int indent, std::string_view line_end,
                           Unencodable policy = Unencodable::fail);

// Float text: shortest round-trip digits, fixed notation for decimal
// exponents -4..15 (1.0, 0.0001, 100.0), exponent notation otherwise
// (1e+16, 1e-05, 5e-324), "-0.0", "NaN", "Infinity", "-Infinity".
std::string float_text(double value);

// Appends a JSON string literal with the short escapes (\" \\ \b \f \n \r \t,
// other controls as \u00xx) to `out`; non-ASCII stays raw. A lone surrogate
// throws JsonEncodingError or is escaped, by `policy`.
void append_json_string(std::string& out, std::string_view text, Unencodable policy = Unencodable::fail);

}  // namespace lan_protocol
