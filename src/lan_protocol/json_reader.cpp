#include "lan_protocol/json_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "lan_protocol/utf8.h"

namespace lan_protocol {
namespace {

// Objects with more members than this get a key index while being read, so
// that duplicate detection stays linear for hostile inputs.
constexpr std::size_t kIndexThreshold = 16;

struct Failure {
  const char* reason;
  std::size_t offset;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) { members_.reserve(32); }

  JsonReadResult run() {
    JsonReadResult result;
    skip_space();
    Value v;
    if (!value(v, 0)) return failed();
    skip_space();
    if (pos_ != text_.size()) {
      fail("extra data after the value");
      return failed();
    }
    result.value = std::move(v);
    return result;
  }

 private:
  JsonReadResult failed() const {
    JsonReadResult r;
    r.error = failure_.reason;
    r.error_offset = failure_.offset;
    return r;
  }

  bool fail(const char* reason) {
    failure_ = {reason, pos_};
    return false;
  }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void skip_space() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool value(Value& out, std::size_t depth) {
    if (at_end()) return fail("expected a value");
    switch (peek()) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = Value(std::move(s));
        return true;
      }
      case 't':
        if (literal("true")) return out = Value(true), true;
        break;
      case 'f':
        if (literal("false")) return out = Value(false), true;
        break;
      case 'n':
        if (literal("null")) return out = Value(), true;
        break;
      case 'N':
        if (literal("NaN")) return out = Value(std::numeric_limits<double>::quiet_NaN()), true;
        break;
      case 'I':
        if (literal("Infinity")) return out = Value(std::numeric_limits<double>::infinity()), true;
        break;
      case '-':
        if (literal("-Infinity")) return out = Value(-std::numeric_limits<double>::infinity()), true;
        return number(out);
      default:
        if (peek() >= '0' && peek() <= '9') return number(out);
    }
    return fail("expected a value");
  }

  // Most keys differ in length or first byte; only the rest reach memcmp.
  static bool same_key(const std::string& a, const std::string& b) {
    return a.size() == b.size() && (a.empty() || (a[0] == b[0] && a == b));
  }

  bool object(Value& out, std::size_t depth) {
    if (depth > kMaxJsonDepth) return fail("nesting too deep");
    ++pos_;  // '{'
    skip_space();
    if (!at_end() && peek() == '}') {
      ++pos_;
      out = Value(Object());
      return true;
    }
    // Members of the objects being read sit on one shared stack and move
    // into their object at its end, in one allocation of the right size.
    const std::size_t first = members_.size();
    std::unordered_map<std::string, std::size_t> index;  // only for large objects
    while (true) {
      skip_space();
      if (at_end() || peek() != '"') return fail("expected a member name");
      std::string key;
      if (!string(key)) return false;
      skip_space();
      if (at_end() || peek() != ':') return fail("expected ':'");
      ++pos_;
      skip_space();
      Value v;
      if (!value(v, depth)) return false;

      // Last duplicate wins and keeps the first occurrence's place.
      std::size_t count = members_.size() - first;
      std::size_t found = count;
      if (count < kIndexThreshold) {
        for (std::size_t i = first; i < members_.size(); ++i)
          if (same_key(members_[i].first, key)) {
            found = i - first;
            break;
          }
      } else {
        if (index.empty())
          for (std::size_t i = first; i < members_.size(); ++i) index.emplace(members_[i].first, i - first);
        auto [it, inserted] = index.emplace(key, count);
        if (!inserted) found = it->second;
      }
      if (found < count) {
        members_[first + found].second = std::move(v);
      } else {
        members_.emplace_back(std::move(key), std::move(v));
      }

      skip_space();
      if (at_end()) return fail("unterminated object");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        std::vector<Object::Member> members(std::make_move_iterator(members_.begin() + static_cast<std::ptrdiff_t>(first)),
                                            std::make_move_iterator(members_.end()));
        members_.resize(first);
        out = Value(Object::from_unique_members(std::move(members)));
        return true;
      }
      return fail("expected ',' or '}'");
    }
  }

  bool array(Value& out, std::size_t depth) {
    if (depth > kMaxJsonDepth) return fail("nesting too deep");
    ++pos_;  // '['
    Array elements;
    skip_space();
    if (!at_end() && peek() == ']') {
      ++pos_;
      out = Value(std::move(elements));
      return true;
    }
    while (true) {
      skip_space();
      Value v;
      if (!value(v, depth)) return false;
      elements.push_back(std::move(v));
      skip_space();
      if (at_end()) return fail("unterminated array");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        out = Value(std::move(elements));
        return true;
      }
      return fail("expected ',' or ']'");
    }
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits at `at`, or -1.
  long hex4(std::size_t at) const {
    if (at + 4 > text_.size()) return -1;
    long v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      int h = hex_value(text_[at + i]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  }

  // Length of the strict UTF-8 sequence at `at` (whose first byte is >=
  // 0x80), or 0. Thai and most other scripts take three bytes: that case is
  // checked here first, the rest by the shared rule.
  std::size_t utf8_sequence(std::size_t at) const {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[at + i]); };
    unsigned char c = byte(0);
    if ((c & 0xF0) == 0xE0 && at + 2 < text_.size()) {
      unsigned char b1 = byte(1);
      unsigned char low = c == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
      unsigned char high = c == 0xED ? 0x9F : 0xBF;  // no surrogates
      return (b1 >= low && b1 <= high && (byte(2) & 0xC0) == 0x80) ? 3 : 0;
    }
    return utf8::sequence_length(text_, at, false);
  }

  // Moves pos_ over bytes that a string holds as they are: eight ASCII
  // bytes at a time, then sequence by sequence through the next block.
  // False on bytes that are not strict UTF-8.
  bool scan_plain() {
    static constexpr auto kClass = [] {
      std::array<unsigned char, 256> t{};
      for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 1;
      t['"'] = 1;
      t['\\'] = 1;
      for (int c = 0x80; c < 0x100; ++c) t[static_cast<std::size_t>(c)] = 2;
      return t;
    }();
    const std::size_t size = text_.size();
    while (pos_ < size) {
      if (size - pos_ >= 8) {
        std::uint64_t block;
        std::memcpy(&block, text_.data() + pos_, 8);
        if (!utf8::block_needs_attention(block, true, false)) {
          pos_ += 8;
          continue;
        }
      }
      const std::size_t stop = std::min(size, pos_ + 8);
      while (pos_ < stop) {
        unsigned char cls = kClass[static_cast<unsigned char>(text_[pos_])];
        if (cls == 0) {
          ++pos_;
        } else if (cls == 2) {
          std::size_t n = utf8_sequence(pos_);
          if (n == 0) return false;
          pos_ += n;
        } else {
          return true;  // quote, backslash or control: the caller decides
        }
      }
    }
    return true;
  }

  bool string(std::string& out) {
    ++pos_;  // opening quote
    while (true) {
      std::size_t run = pos_;
      if (!scan_plain()) return fail("invalid UTF-8");
      out.append(text_.data() + run, pos_ - run);
      if (at_end()) return fail("unterminated string");
      auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail("control character in string");
      // Backslash escape.
      if (pos_ + 1 >= text_.size()) return fail("unterminated string");
      char e = text_[pos_ + 1];
      pos_ += 2;
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          long unit = hex4(pos_);
          if (unit < 0) return fail("invalid \\u escape");
          pos_ += 4;
          auto cp = static_cast<char32_t>(unit);
          // A high surrogate followed by a low-surrogate escape is one
          // character; any other surrogate stays a lone code point.
          if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            long low = hex4(pos_ + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
              pos_ += 6;
            }
          }
          utf8::append(out, cp);
          break;
        }
        default:
          pos_ -= 2;
          return fail("invalid escape");
      }
    }
  }

  bool digits() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  bool number(Value& out) {
    std::size_t start = pos_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++pos_;
    }
    std::size_t int_start = pos_;
    if (at_end()) return fail("invalid number");
    if (peek() == '0') {
      ++pos_;
    } else if (!digits()) {
      return fail("invalid number");
    }
    std::size_t int_end = pos_;
    bool is_real = false;
    // A fraction or exponent only counts with digits after it; otherwise the
    // number ends before it and the stray character fails as extra data.
    if (!at_end() && peek() == '.' && pos_ + 1 < text_.size() && text_[pos_ + 1] >= '0' && text_[pos_ + 1] <= '9') {
      ++pos_;
      digits();
      is_real = true;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      std::size_t mark = pos_;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (digits()) {
        is_real = true;
      } else {
        pos_ = mark;
      }
    }
    std::string_view token = text_.substr(start, pos_ - start);
    if (!is_real) {
      std::string_view int_digits = text_.substr(int_start, int_end - int_start);
      if (int_digits.size() > kMaxIntegerDigits) return fail("integer has too many digits");
      out = Value(Integer::from_digits(negative, int_digits));
      return true;
    }
    out = Value(parse_real(token));
    return true;
  }

  // Correctly rounded; beyond the binary64 range an infinity, below it zero.
  static double parse_real(std::string_view token) {
    double d = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
    (void)end;
    if (ec == std::errc()) return d;
    bool negative = token.front() == '-';
    return decimal_exponent_is_positive(token) ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
  }

  // For an out-of-range number: whether its magnitude is huge (> 1) rather
  // than tiny. The exponent text may itself be enormous, so no arithmetic
  // that could overflow.
  static bool decimal_exponent_is_positive(std::string_view token) {
    std::size_t e = token.find_first_of("eE");
    std::string_view mantissa = token.substr(0, e);
    long long exponent = 0;
    bool exponent_negative = false;
    if (e != std::string_view::npos) {
      std::string_view et = token.substr(e + 1);
      if (!et.empty() && (et[0] == '+' || et[0] == '-')) {
        exponent_negative = et[0] == '-';
        et.remove_prefix(1);
      }
      for (char c : et) {
        exponent = exponent * 10 + (c - '0');
        if (exponent > 1'000'000'000) break;
      }
      if (exponent_negative) exponent = -exponent;
    }
    // Position of the first significant digit relative to the point.
    std::size_t point = mantissa.find('.');
    std::string_view int_part = mantissa.substr(mantissa[0] == '-' ? 1 : 0, point == std::string_view::npos ? std::string_view::npos : point - (mantissa[0] == '-' ? 1 : 0));
    long long magnitude_exponent;
    std::size_t nz = int_part.find_first_not_of('0');
    if (nz != std::string_view::npos) {
      magnitude_exponent = static_cast<long long>(int_part.size() - nz);
    } else {
      std::string_view frac = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
      std::size_t fnz = frac.find_first_not_of('0');
      if (fnz == std::string_view::npos) return false;  // zero
      magnitude_exponent = -static_cast<long long>(fnz);
    }
    return magnitude_exponent + exponent > 0;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<Object::Member> members_;
  Failure failure_{"", 0};
};

}  // namespace

JsonReadResult read_json(std::string_view text) {
  JsonReadResult bad;
  if (text.size() > kMaxJsonBytes) {
    bad.error = "text too long";
    return bad;
  }
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    bad.error = "byte-order mark";
    return bad;
  }
  // UTF-8 is checked inside strings as they are read; a non-ASCII byte
  // anywhere else is not JSON at all.
  return Reader(text).run();
}

std::optional<Object> read_json_object(std::string_view text) {
  JsonReadResult r = read_json(text);
  if (!r.value || !r.value->is_object()) return std::nullopt;
  return std::move(r.value->as_object());
}

}  // namespace lan_protocol
