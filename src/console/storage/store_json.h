// The JSON texts of the classroom files: the indented form of classroom.json
// and the compact line of the activity log, plus the text form the store
// gives to values that are not text.
//
// Policy for text that has no UTF-8 form: a lone surrogate (an agent can send
// one as "\ud800") is written as its \uXXXX escape, which reads back as the
// same string; a byte that is not UTF-8 at all is written as U+FFFD. Failing
// instead, as the wire writers must, would let one student computer's name
// stop every later save of the classroom records.
#pragma once

#include <string>
#include <string_view>

#include "lan_protocol/json_value.h"

namespace deskmora {

// A JSON string literal: the short escapes (\" \\ \b \f \n \r \t), other
// controls as \u00xx, everything else raw (non-ASCII, "/", U+2028 included).
void append_text_literal(std::string& out, std::string_view text);

// classroom.json: two spaces per level, ": " after names, one member or
// element per line, {} and [] for empty containers, members in insertion
// order, no final line break. Lines end with `line_end`.
std::string document_text(const lan_protocol::Value& value, std::string_view line_end);
std::string document_text(const lan_protocol::Object& document, std::string_view line_end);

// One activity-log entry: compact (no white space), insertion order,
// non-ASCII raw. Never holds a line break.
std::string compact_text(const lan_protocol::Value& value);

// How a value found where text is expected reads as text: a string itself,
// an integer its decimal digits, a finite float its float text, NaN "nan",
// the infinities "inf" and "-inf", true "True", false "False", null empty,
// arrays and objects their compact text.
std::string text_form(const lan_protocol::Value& value);

}  // namespace deskmora
