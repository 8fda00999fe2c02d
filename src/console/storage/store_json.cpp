#include "console/storage/store_json.h"

#include <cmath>

#include "lan_protocol/json_writer.h"
#include "lan_protocol/utf8.h"

namespace deskmora {
namespace lp = lan_protocol;

namespace {

// Where a sequence at `pos` ends: a stray byte counts as one code point.
std::size_t sequence_end(std::string_view text, std::size_t pos) {
  std::size_t length = lan_protocol::utf8::sequence_length(text, pos);
  return pos + (length == 0 ? 1 : length);
}

}  // namespace

void append_text_literal(std::string& out, std::string_view text) {
  lp::append_json_string(out, text, lp::Unencodable::escape);
}

std::string document_text(const lp::Value& value, std::string_view line_end) {
  return lp::write_indented(value, 2, line_end, lp::Unencodable::escape);
}

std::string document_text(const lp::Object& document, std::string_view line_end) {
  return lp::write_indented(document, 2, line_end, lp::Unencodable::escape);
}

std::string compact_text(const lp::Value& value) { return lp::write_compact(value, lp::Unencodable::escape); }

std::string text_form(const lp::Value& value) {
  switch (value.kind()) {
    case lp::Value::Kind::string: return value.as_string();
    case lp::Value::Kind::null: return {};
    case lp::Value::Kind::boolean: return value.as_boolean() ? "True" : "False";
    case lp::Value::Kind::integer: return value.as_integer().text();
    case lp::Value::Kind::real: {
      const double d = value.as_real();
      if (std::isnan(d)) return "nan";
      if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
      return lp::float_text(d);
    }
    case lp::Value::Kind::array:
    case lp::Value::Kind::object: return compact_text(value);
  }
  return {};
}

std::string first_code_points(std::string_view text, std::size_t limit) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < limit && pos < text.size(); ++count) pos = sequence_end(text, pos);
  return std::string(text.substr(0, pos));
}

}  // namespace deskmora
