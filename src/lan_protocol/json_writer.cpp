#include "lan_protocol/json_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lan_protocol/utf8.h"

namespace lan_protocol {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// A discovery datagram or agent reply fits without growing the text.
constexpr std::size_t kInitialCapacity = 1024;

void append_u_escape(std::string& out, unsigned unit) {
  out += "\\u";
  out.push_back(kHex[(unit >> 12) & 0xF]);
  out.push_back(kHex[(unit >> 8) & 0xF]);
  out.push_back(kHex[(unit >> 4) & 0xF]);
  out.push_back(kHex[unit & 0xF]);
}

// The short escapes shared by every writer; false for a byte that needs none.
bool append_short_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return true;
    case '\\': out += "\\\\"; return true;
    case '\b': out += "\\b"; return true;
    case '\f': out += "\\f"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    default:
      if (c < 0x20) {
        append_u_escape(out, c);
        return true;
      }
      return false;
  }
}

void append_ascii_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      ++pos;
      if (append_short_escape(out, c)) continue;
      if (c == 0x7F) {
        append_u_escape(out, c);
      } else {
        out.push_back(static_cast<char>(c));
      }
      continue;
    }
    char32_t cp = utf8::decode(text, pos);
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      append_u_escape(out, 0xD800 + static_cast<unsigned>(cp >> 10));
      append_u_escape(out, 0xDC00 + static_cast<unsigned>(cp & 0x3FF));
    } else {
      append_u_escape(out, static_cast<unsigned>(cp));
    }
  }
  out.push_back('"');
}

void append_integer(std::string& out, const Integer& i) { out += i.text(); }

// Code-point order of UTF-8 keys is their byte order. Most keys differ in
// the first byte, which is compared before the library call.
bool key_less(const std::string& a, const std::string& b) {
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  return a < b;
}

enum class Order { inserted, sorted };

// One writer for the three single-line texts: only member order and the way
// strings are written differ.
class LineWriter {
 public:
  LineWriter(Order order, bool ascii, Unencodable policy = Unencodable::fail)
      : order_(order), ascii_(ascii), policy_(policy) {}

  void value(std::string& out, const Value& v) {
    switch (v.kind()) {
      case Value::Kind::null: out += "null"; break;
      case Value::Kind::boolean: out += v.as_boolean() ? "true" : "false"; break;
      case Value::Kind::integer: append_integer(out, v.as_integer()); break;
      case Value::Kind::real: out += float_text(v.as_real()); break;
      case Value::Kind::string: string(out, v.as_string()); break;
      case Value::Kind::array: {
        out.push_back('[');
        bool first = true;
        for (const Value& e : v.as_array()) {
          if (!first) out.push_back(',');
          first = false;
          value(out, e);
        }
        out.push_back(']');
        break;
      }
      case Value::Kind::object: object(out, v.as_object(), false); break;
    }
  }

  void object(std::string& out, const Object& o, bool drop_signature) {
    out.push_back('{');
    bool first = true;
    auto member = [&](const Object::Member& m) {
      if (drop_signature && m.first == std::string_view("signature")) return;
      if (!first) out.push_back(',');
      first = false;
      string(out, m.first);
      out.push_back(':');
      value(out, m.second);
    };
    if (order_ == Order::sorted && o.size() > 1) {
      // Byte order of UTF-8 is code-point order (not UTF-16 order).
      // Payloads have a handful of members: sort pointers on the stack.
      constexpr std::size_t kInline = 32;
      std::array<const Object::Member*, kInline> inline_slots;
      std::vector<const Object::Member*> heap_slots;
      const Object::Member** slots = inline_slots.data();
      if (o.size() > kInline) {
        heap_slots.resize(o.size());
        slots = heap_slots.data();
      }
      const Object::Member** slots_end = slots;
      for (const auto& m : o) *slots_end++ = &m;
      std::sort(slots, slots_end, [](const Object::Member* a, const Object::Member* b) { return key_less(a->first, b->first); });
      for (auto* it = slots; it != slots_end; ++it) member(**it);
    } else {
      for (const auto& m : o) member(m);
    }
    out.push_back('}');
  }

 private:
  void string(std::string& out, std::string_view s) {
    if (ascii_) {
      append_ascii_string(out, s);
    } else {
      append_json_string(out, s, policy_);
    }
  }

  Order order_;
  bool ascii_;
  Unencodable policy_;
};

class IndentedWriter {
 public:
  IndentedWriter(int indent, std::string_view line_end, Unencodable policy)
      : indent_(static_cast<std::size_t>(std::max(indent, 0))), line_end_(line_end), policy_(policy) {}

  void value(std::string& out, const Value& v, std::size_t depth) {
    switch (v.kind()) {
      case Value::Kind::array: {
        const Array& a = v.as_array();
        if (a.empty()) {
          out += "[]";
          return;
        }
        out.push_back('[');
        for (std::size_t i = 0; i < a.size(); ++i) {
          if (i) out.push_back(',');
          newline(out, depth + 1);
          value(out, a[i], depth + 1);
        }
        newline(out, depth);
        out.push_back(']');
        return;
      }
      case Value::Kind::object:
        object(out, v.as_object(), depth);
        return;
      default:
        LineWriter(Order::inserted, false, policy_).value(out, v);
    }
  }

  void object(std::string& out, const Object& o, std::size_t depth) {
    if (o.empty()) {
      out += "{}";
      return;
    }
    out.push_back('{');
    bool first = true;
    for (const auto& m : o) {
      if (!first) out.push_back(',');
      first = false;
      newline(out, depth + 1);
      append_json_string(out, m.first, policy_);
      out += ": ";
      value(out, m.second, depth + 1);
    }
    newline(out, depth);
    out.push_back('}');
  }

 private:
  void newline(std::string& out, std::size_t depth) {
    out += line_end_;
    out.append(depth * indent_, ' ');
  }

  std::size_t indent_;
  std::string_view line_end_;
  Unencodable policy_;
};

// The lenient form of a string literal, for text that is not strict UTF-8:
// sequence by sequence, a lone surrogate as its escape, a stray byte as
// U+FFFD.
void append_lenient_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      if (!append_short_escape(out, c)) out.push_back(static_cast<char>(c));
      ++pos;
      continue;
    }
    std::size_t length = utf8::sequence_length(text, pos);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++pos;
    } else if (utf8::is_surrogate(utf8::peek(text, pos))) {
      append_u_escape(out, static_cast<unsigned>(utf8::peek(text, pos)));
      pos += length;
    } else {
      out.append(text, pos, length);
      pos += length;
    }
  }
  out.push_back('"');
}

}  // namespace

void append_json_string(std::string& out, std::string_view text, Unencodable policy) {
  if (policy == Unencodable::escape && !utf8::is_valid(text)) {
    append_lenient_string(out, text);
    return;
  }
  // Byte classes: 0 copied as it is, 1 escaped, 2 the lead byte of U+D000..
  // U+DFFF, which is a lone surrogate when the next byte is A0 or above.
  static constexpr auto kClass = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 1;
    t['"'] = 1;
    t['\\'] = 1;
    t[0xED] = 2;
    return t;
  }();
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const char* p = text.data();
  const char* end = p + text.size();
  const char* run = p;  // start of the bytes not yet copied
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t block;
      std::memcpy(&block, p, 8);
      if (!utf8::block_needs_attention(block, false, true)) {
        p += 8;
        continue;
      }
    }
    // Byte by byte through this block, then blocks again.
    const char* stop = std::min(end, p + 8);
    for (; p < stop; ++p) {
      unsigned char cls = kClass[static_cast<unsigned char>(*p)];
      if (cls == 0) continue;
      if (cls == 2) {
        if (p + 1 < end && static_cast<unsigned char>(p[1]) >= 0xA0)
          throw JsonEncodingError("lone surrogate in JSON text: not encodable as UTF-8");
        continue;
      }
      out.append(run, p);
      append_short_escape(out, static_cast<unsigned char>(*p));
      run = p + 1;
    }
  }
  out.append(run, end);
  out.push_back('"');
}

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";

  std::string out;
  if (std::signbit(value)) out.push_back('-');
  if (value == 0.0) return out + "0.0";

  // Shortest round-trip digits (ties to the even digit string) in
  // scientific form "d[.ddd]e±XX"; the layout below is ours.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits.push_back(c);
  int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  const auto n = static_cast<int>(digits.size());

  if (exponent >= -4 && exponent < 16) {
    if (exponent >= 0) {
      if (n <= exponent + 1) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
        out += ".0";
      } else {
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(exponent + 1));
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }

  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  int magnitude = std::abs(exponent);
  if (magnitude < 10) out.push_back('0');
  out += std::to_string(magnitude);
  return out;
}

std::string write_canonical(const Value& value, bool drop_top_signature) {
  std::string out;
  out.reserve(kInitialCapacity);
  LineWriter writer(Order::sorted, false);
  if (value.is_object()) {
    writer.object(out, value.as_object(), drop_top_signature);
  } else {
    writer.value(out, value);
  }
  return out;
}

std::string write_canonical(const Object& object, bool drop_top_signature) {
  std::string out;
  out.reserve(kInitialCapacity);
  LineWriter(Order::sorted, false).object(out, object, drop_top_signature);
  return out;
}

std::string write_compact(const Value& value, Unencodable policy) {
  std::string out;
  out.reserve(kInitialCapacity);
  LineWriter(Order::inserted, false, policy).value(out, value);
  return out;
}

std::string write_compact_ascii(const Value& value) {
  std::string out;
  out.reserve(kInitialCapacity);
  LineWriter(Order::inserted, true).value(out, value);
  return out;
}

std::string write_indented(const Value& value, int indent, std::string_view line_end, Unencodable policy) {
  std::string out;
  IndentedWriter(indent, line_end, policy).value(out, value, 0);
  return out;
}

std::string write_indented(const Object& object, int indent, std::string_view line_end, Unencodable policy) {
  std::string out;
  IndentedWriter(indent, line_end, policy).object(out, object, 0);
  return out;
}

}  // namespace lan_protocol
