#include "console/config/number_reading.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "lan_protocol/text.h"
#include "lan_protocol/utf8.h"

namespace deskmora {

namespace {

// Non-ASCII decimal digits (Thai, Arabic-Indic, full-width ...) become their
// ASCII digit; any other non-ASCII character makes the text unreadable.
std::optional<std::string> to_ascii_digits(std::string_view text) {
  if (!lan_protocol::utf8::is_valid(text)) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = lan_protocol::utf8::decode(text, pos);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    auto cp = static_cast<UChar32>(c);
    if (u_charType(cp) != U_DECIMAL_DIGIT_NUMBER) return std::nullopt;
    out += static_cast<char>('0' + u_charDigitValue(cp));
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits with single underscores between two of them; the digits alone are
// appended to `out`. Stops at the first character that does not continue the
// run; a "_" not followed by a digit is left unread (and so fails later).
void read_digit_run(std::string_view s, std::size_t& pos, std::string& out) {
  while (pos < s.size()) {
    if (is_digit(s[pos])) {
      out += s[pos++];
    } else if (s[pos] == '_' && !out.empty() && pos > 0 && is_digit(s[pos - 1]) && pos + 1 < s.size() &&
               is_digit(s[pos + 1])) {
      ++pos;
    } else {
      break;
    }
  }
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<lan_protocol::Integer> read_whole_number(const lan_protocol::Value& value) {
  return lan_protocol::read_integer(value);
}

std::optional<double> read_real(const lan_protocol::Value& value) {
  using Kind = lan_protocol::Value::Kind;
  switch (value.kind()) {
    case Kind::integer:
      return value.as_integer().to_double();
    case Kind::real:
      return value.as_real();
    case Kind::boolean:
      return value.as_boolean() ? 1.0 : 0.0;
    case Kind::string:
      return parse_real_text(value.as_string());
    default:
      return std::nullopt;
  }
}

std::optional<double> parse_real_text(std::string_view text) {
  auto ascii = to_ascii_digits(lan_protocol::trim(text));
  if (!ascii) return std::nullopt;
  std::string_view s = *ascii;

  std::size_t pos = 0;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  const double sign = negative ? -1.0 : 1.0;

  std::string_view word = s.substr(pos);
  if (equals_ignoring_ascii_case(word, "inf") || equals_ignoring_ascii_case(word, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_ascii_case(word, "nan")) return std::numeric_limits<double>::quiet_NaN();

  std::string whole;
  std::string fraction;
  std::string exponent;
  bool exponent_negative = false;
  read_digit_run(s, pos, whole);
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    read_digit_run(s, pos, fraction);
  }
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) exponent_negative = s[pos++] == '-';
    read_digit_run(s, pos, exponent);
    if (exponent.empty()) return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;

  // The exponent is kept within a range that from_chars and the decision
  // below both handle; anything that large over- or underflows anyway.
  exponent.erase(0, exponent.find_first_not_of('0'));
  if (exponent.size() > 9) exponent = "999999999";
  std::string number = (whole.empty() ? "0" : whole);
  if (!fraction.empty()) number += "." + fraction;
  if (!exponent.empty()) number += (exponent_negative ? "e-" : "e") + exponent;

  double magnitude = 0.0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), magnitude);
  if (error == std::errc::result_out_of_range) {
    // Over- or underflow: decide by the decimal exponent of the leading digit.
    long long lead = 0;
    std::size_t first = whole.find_first_not_of('0');
    if (first != std::string::npos) {
      lead = static_cast<long long>(whole.size() - first) - 1;
    } else {
      std::size_t f = fraction.find_first_not_of('0');
      lead = -static_cast<long long>(f == std::string::npos ? 0 : f) - 1;
    }
    long long e = exponent.empty() ? 0 : std::stoll(exponent);
    lead += exponent_negative ? -e : e;
    magnitude = lead >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != number.data() + number.size()) {
    return std::nullopt;
  }
  return sign * magnitude;
}

}  // namespace deskmora
