#include "console/storage/store_json.h"

#include <cmath>

#include "lan_protocol/json_writer.h"

namespace deskmora {
namespace lp = lan_protocol;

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

}  // namespace deskmora
