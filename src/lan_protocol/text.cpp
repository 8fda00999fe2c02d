#include "lan_protocol/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cmath>
#include <cstdint>

#include "lan_protocol/utf8.h"

namespace lan_protocol {
namespace {

// Stands for a byte that starts no well-formed sequence. It is neither white
// space nor a digit, so such bytes count and trim like any other character.
constexpr char32_t kStrayByte = 0x110000;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

using utf8::sequence_length;

bool is_lone_surrogate_at(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]) == 0xED && static_cast<unsigned char>(text[pos + 1]) >= 0xA0;
}

// Decodes the code point at `pos` and moves past it; a stray byte gives
// kStrayByte and moves one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  std::size_t n = sequence_length(text, pos);
  auto c = static_cast<unsigned char>(text[pos]);
  if (n == 0) {
    ++pos;
    return kStrayByte;
  }
  char32_t cp = n == 1 ? c : c & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  pos += n;
  return cp;
}

// Start of the code point that ends at `end` (end > 0), stepping over at most
// three continuation bytes; a stray byte stands alone.
std::size_t previous_start(std::string_view text, std::size_t end) {
  for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
    std::size_t start = end - back;
    if (!is_continuation(static_cast<unsigned char>(text[start]))) {
      return sequence_length(text, start) == back ? start : end - 1;
    }
  }
  return end - 1;
}

enum class CaseOp { lower, upper, fold };

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Maps a well-formed UTF-8 segment through ICU (root locale, so no language
// rules); false when ICU fails.
bool map_segment(std::string_view segment, CaseOp op, std::string& out) {
  if (segment.empty()) return true;
  if (segment.size() > INT32_MAX / 16) return false;  // keeps every ICU length in int32_t
  UErrorCode status = U_ZERO_ERROR;
  std::u16string source(segment.size(), u'\0');
  int32_t source_length = 0;
  u_strFromUTF8(source.data(), static_cast<int32_t>(source.size()), &source_length, segment.data(),
                static_cast<int32_t>(segment.size()), &status);
  if (U_FAILURE(status)) return false;

  // Full mappings can grow the text (up to three units per unit); try a
  // generous buffer, and on overflow again with the size ICU asked for.
  std::u16string mapped(static_cast<std::size_t>(source_length) * 3 + 8, u'\0');
  int32_t mapped_length = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    auto capacity = static_cast<int32_t>(mapped.size());
    switch (op) {
      case CaseOp::lower:
        mapped_length = u_strToLower(mapped.data(), capacity, source.data(), source_length, "", &status);
        break;
      case CaseOp::upper:
        mapped_length = u_strToUpper(mapped.data(), capacity, source.data(), source_length, "", &status);
        break;
      case CaseOp::fold:
        mapped_length =
            u_strFoldCase(mapped.data(), capacity, source.data(), source_length, U_FOLD_CASE_DEFAULT, &status);
        break;
    }
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    mapped.assign(static_cast<std::size_t>(mapped_length), u'\0');
  }
  if (U_FAILURE(status)) return false;

  std::size_t old_size = out.size();
  out.resize(old_size + static_cast<std::size_t>(mapped_length) * 3);
  int32_t utf8_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data() + old_size, static_cast<int32_t>(out.size() - old_size), &utf8_length, mapped.data(),
              mapped_length, &status);
  if (U_FAILURE(status)) return false;
  out.resize(old_size + static_cast<std::size_t>(utf8_length));
  return true;
}

// A lone surrogate is neither cased nor case-ignorable, so it ends any
// Final_Sigma context: mapping the pieces between surrogates one by one gives
// what mapping the whole text would.
std::string map_case(std::string_view text, CaseOp op) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (op == CaseOp::upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      } else if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      }
    }
    return out;
  }
  std::string out;
  out.reserve(text.size());
  std::size_t segment_start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t n = sequence_length(text, pos);
    if (n == 0) return std::string(text);
    if (n == 3 && is_lone_surrogate_at(text, pos)) {
      if (!map_segment(text.substr(segment_start, pos - segment_start), op, out)) return std::string(text);
      out.append(text.substr(pos, 3));
      segment_start = pos + 3;
    }
    pos += n;
  }
  if (!map_segment(text.substr(segment_start), op, out)) return std::string(text);
  return out;
}

bool is_decimal_digit(char32_t c) { return c < kStrayByte && u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white_space(next_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = previous_start(text, end);
    std::size_t probe = start;
    if (!is_white_space(next_code_point(text, probe))) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string to_lower(std::string_view text) { return map_case(text, CaseOp::lower); }
std::string to_upper(std::string_view text) { return map_case(text, CaseOp::upper); }
std::string case_fold(std::string_view text) { return map_case(text, CaseOp::fold); }

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
    } else {
      next_code_point(text, pos);
    }
  }
  return count;
}

std::string first_code_points(std::string_view text, std::size_t limit) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < limit && pos < text.size(); ++count) next_code_point(text, pos);
  return std::string(text.substr(0, pos));
}

// The same reading as a reader of arbitrary-precision integers applies to
// base-10 text: every Nd digit counts by its value, and a digit limit keeps
// a hostile text from costing quadratic time.
std::optional<Integer> parse_integer_text(std::string_view text) {
  std::string trimmed = trim(text);
  std::string_view rest = trimmed;
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  std::string digits;
  bool after_digit = false;      // the previous character was a digit
  bool after_underscore = false;  // the previous character was "_"
  std::size_t pos = 0;
  while (pos < rest.size()) {
    char32_t c = next_code_point(rest, pos);
    if (c == U'_') {
      if (!after_digit) return std::nullopt;
      after_digit = false;
      after_underscore = true;
      continue;
    }
    if (!is_decimal_digit(c)) return std::nullopt;
    int32_t value = u_charDigitValue(static_cast<UChar32>(c));
    if (value < 0 || value > 9 || digits.size() == kMaxIntegerDigits) return std::nullopt;
    digits.push_back(static_cast<char>('0' + value));
    after_digit = true;
    after_underscore = false;
  }
  if (digits.empty() || after_underscore) return std::nullopt;
  return Integer::from_digits(negative, digits);
}

std::optional<Integer> read_integer(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::integer:
      return value.as_integer();
    case Value::Kind::boolean:
      return Integer(value.as_boolean() ? 1 : 0);
    case Value::Kind::real:
      if (!std::isfinite(value.as_real())) return std::nullopt;
      return Integer::from_double_truncated(value.as_real());
    case Value::Kind::string:
      return parse_integer_text(value.as_string());
    case Value::Kind::null:
    case Value::Kind::array:
    case Value::Kind::object:
      break;
  }
  return std::nullopt;
}

bool is_false_like(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      return true;
    case Value::Kind::boolean:
      return !value.as_boolean();
    case Value::Kind::integer:
      return value.as_integer().is_zero();
    case Value::Kind::real:
      return value.as_real() == 0.0;
    case Value::Kind::string:
      return value.as_string().empty();
    case Value::Kind::array:
      return value.as_array().empty();
    case Value::Kind::object:
      return value.as_object().empty();
  }
  return false;
}

}  // namespace lan_protocol
