#include "console/config/number_reading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "lan_protocol/text.h"

namespace deskmora {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One or more ASCII digits from `pos`; false when there is none.
bool read_digits(std::string_view s, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < s.size() && is_digit(s[pos])) ++pos;
  return pos > start;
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

// The decimal exponent of the leading non-zero digit of `mantissa` (digits
// with at most one "."), with the written exponent added; for a zero
// mantissa a negative value, so that it reads as zero.
long long magnitude_exponent(std::string_view mantissa, std::string_view exponent) {
  const std::size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  long long lead = -1;
  if (const std::size_t first = whole.find_first_not_of('0'); first != std::string_view::npos) {
    lead = static_cast<long long>(whole.size() - first) - 1;
  } else if (const std::size_t f = fraction.find_first_not_of('0'); f != std::string_view::npos) {
    lead = -static_cast<long long>(f) - 1;
  } else {
    return -1;
  }
  // Written exponents beyond nine digits over- or underflow whatever the
  // mantissa, so they are capped where the sum cannot overflow.
  bool negative = false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative = exponent[0] == '-';
    exponent.remove_prefix(1);
  }
  exponent.remove_prefix(std::min(exponent.find_first_not_of('0'), exponent.size()));
  long long e = exponent.size() > 9 ? 999'999'999LL : (exponent.empty() ? 0 : std::stoll(std::string(exponent)));
  return lead + (negative ? -e : e);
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
  const std::string trimmed = lan_protocol::trim(text);
  std::string_view s = trimmed;

  double sign = 1.0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    if (s[0] == '-') sign = -1.0;
    s.remove_prefix(1);
  }
  if (equals_ignoring_ascii_case(s, "infinity")) return sign * std::numeric_limits<double>::infinity();

  // digits ["." digits] [("e" | "E") [sign] digits], nothing else.
  std::size_t pos = 0;
  if (!read_digits(s, pos)) return std::nullopt;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    if (!read_digits(s, pos)) return std::nullopt;
  }
  const std::size_t mantissa_end = pos;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    ++pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
    if (!read_digits(s, pos)) return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;

  double magnitude = 0.0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Over- or underflow: the decimal exponent of the leading digit decides.
    const std::string_view exponent = mantissa_end < s.size() ? s.substr(mantissa_end + 1) : std::string_view();
    magnitude = magnitude_exponent(s.substr(0, mantissa_end), exponent) >= 0
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
  } else if (error != std::errc() || end != s.data() + s.size()) {
    return std::nullopt;
  }
  return sign * magnitude;
}

}  // namespace deskmora
