#include "console/storage/store_json.h"

#include <cmath>

#include "lan_protocol/json_writer.h"

namespace deskmora {
namespace lp = lan_protocol;

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned unit) {
  out += "\\u";
  out.push_back(kHex[(unit >> 12) & 0xF]);
  out.push_back(kHex[(unit >> 8) & 0xF]);
  out.push_back(kHex[(unit >> 4) & 0xF]);
  out.push_back(kHex[unit & 0xF]);
}

enum class Unit { character, surrogate, stray };

// The length of the UTF-8 sequence at `pos` and what it is. A surrogate is
// ED A0..BF xx, the form the JSON reader keeps lone surrogate escapes in.
Unit classify(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const auto cont = [&](std::size_t i) { return pos + i < text.size() && (at(i) & 0xC0) == 0x80; };
  const unsigned char c = at(0);
  length = 1;
  if (c < 0x80) return Unit::character;
  if (c >= 0xC2 && c <= 0xDF) {
    if (!cont(1)) return Unit::stray;
    length = 2;
    return Unit::character;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return Unit::stray;
    if (c == 0xE0 && at(1) < 0xA0) return Unit::stray;
    length = 3;
    return c == 0xED && at(1) >= 0xA0 ? Unit::surrogate : Unit::character;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return Unit::stray;
    if ((c == 0xF0 && at(1) < 0x90) || (c == 0xF4 && at(1) > 0x8F)) return Unit::stray;
    length = 4;
    return Unit::character;
  }
  return Unit::stray;
}

void append_value(std::string& out, const lp::Value& v);

void append_scalar(std::string& out, const lp::Value& v) {
  switch (v.kind()) {
    case lp::Value::Kind::null: out += "null"; break;
    case lp::Value::Kind::boolean: out += v.as_boolean() ? "true" : "false"; break;
    case lp::Value::Kind::integer: out += v.as_integer().text(); break;
    case lp::Value::Kind::real: out += lp::float_text(v.as_real()); break;
    case lp::Value::Kind::string: append_text_literal(out, v.as_string()); break;
    default: append_value(out, v); break;
  }
}

void append_value(std::string& out, const lp::Value& v) {
  if (v.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const auto& e : v.as_array()) {
      if (!first) out.push_back(',');
      first = false;
      append_value(out, e);
    }
    out.push_back(']');
  } else if (v.is_object()) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, member] : v.as_object()) {
      if (!first) out.push_back(',');
      first = false;
      append_text_literal(out, key);
      out.push_back(':');
      append_value(out, member);
    }
    out.push_back('}');
  } else {
    append_scalar(out, v);
  }
}

class Indented {
 public:
  Indented(std::string& out, std::string_view line_end) : out_(out), line_end_(line_end) {}

  void value(const lp::Value& v, std::size_t depth) {
    if (v.is_object()) {
      object(v.as_object(), depth);
    } else if (v.is_array() && !v.as_array().empty()) {
      out_.push_back('[');
      bool first = true;
      for (const auto& e : v.as_array()) {
        if (!first) out_.push_back(',');
        first = false;
        newline(depth + 1);
        value(e, depth + 1);
      }
      newline(depth);
      out_.push_back(']');
    } else {
      append_value(out_, v);  // scalars and []
    }
  }

  void object(const lp::Object& o, std::size_t depth) {
    if (o.empty()) {
      out_ += "{}";
      return;
    }
    out_.push_back('{');
    bool first = true;
    for (const auto& [key, member] : o) {
      if (!first) out_.push_back(',');
      first = false;
      newline(depth + 1);
      append_text_literal(out_, key);
      out_ += ": ";
      value(member, depth + 1);
    }
    newline(depth);
    out_.push_back('}');
  }

 private:
  void newline(std::size_t depth) {
    out_ += line_end_;
    out_.append(depth * 2, ' ');
  }

  std::string& out_;
  std::string_view line_end_;
};

}  // namespace

void append_text_literal(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t pos = 0;
  std::size_t run = 0;  // start of the bytes not yet copied
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++pos;
      continue;
    }
    std::size_t length = 1;
    const Unit unit = c < 0x80 ? Unit::character : classify(text, pos, length);
    if (c >= 0x80 && unit == Unit::character) {
      pos += length;
      continue;
    }
    out.append(text.substr(run, pos - run));
    switch (unit) {
      case Unit::character:
        switch (c) {
          case '"': out += "\\\""; break;
          case '\\': out += "\\\\"; break;
          case '\b': out += "\\b"; break;
          case '\f': out += "\\f"; break;
          case '\n': out += "\\n"; break;
          case '\r': out += "\\r"; break;
          case '\t': out += "\\t"; break;
          default: append_u_escape(out, c); break;
        }
        break;
      case Unit::surrogate: {
        const auto b1 = static_cast<unsigned>(static_cast<unsigned char>(text[pos + 1]));
        const auto b2 = static_cast<unsigned>(static_cast<unsigned char>(text[pos + 2]));
        append_u_escape(out, 0xD000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu));
        break;
      }
      case Unit::stray: out += "\xEF\xBF\xBD"; break;
    }
    pos += length;
    run = pos;
  }
  out.append(text.substr(run));
  out.push_back('"');
}

std::string document_text(const lp::Value& value, std::string_view line_end) {
  std::string out;
  Indented(out, line_end).value(value, 0);
  return out;
}

std::string document_text(const lp::Object& document, std::string_view line_end) {
  std::string out;
  Indented(out, line_end).object(document, 0);
  return out;
}

std::string compact_text(const lp::Value& value) {
  std::string out;
  append_value(out, value);
  return out;
}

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
  for (std::size_t count = 0; count < limit && pos < text.size(); ++count) {
    std::size_t length = 1;
    classify(text, pos, length);
    pos += length;
  }
  return std::string(text.substr(0, pos));
}

}  // namespace deskmora
