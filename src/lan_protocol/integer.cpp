/*
 * Stores a whole number as a sign and a string of decimal digits, so size is bounded by memory and
 * not by a machine word. Construction strips leading zeros and keeps zero as a non-negative "0";
 * equality, ordering and the length tests rely on that single form. Conversions back to machine
 * types go through the digit string.
 */
#include "lan_protocol/integer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace lan_protocol {
namespace {

bool all_ascii_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// magnitude *= 2, in decimal.
void double_in_place(std::string& digits) {
  // Works from the last digit, with a carry of at most 1: "75" gives 0 carry 1, then 5 carry 1,
  // and the inserted 1 makes "150".
  int carry = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = (*it - '0') * 2 + carry;
    *it = static_cast<char>('0' + d % 10);
    carry = d / 10;
  }
  if (carry) digits.insert(digits.begin(), static_cast<char>('0' + carry));
}

int compare_magnitudes(const std::string& a, const std::string& b) {
  // Without leading zeros the longer number is larger ("100" over "99"); at equal length, text
  // order is numeric order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

Integer::Integer(std::int64_t value) {
  negative_ = value < 0;
  // Through unsigned so INT64_MIN has a magnitude.
  std::uint64_t m = negative_ ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  magnitude_ = std::to_string(m);
}

Integer Integer::from_digits(bool negative, std::string_view digits) {
  Integer r;
  std::size_t first = digits.find_first_not_of('0');
  // Empty or all-zero digits return plain zero and drop the sign, so "-000" equals 0.
  if (first == std::string_view::npos) return r;
  r.magnitude_.assign(digits.substr(first));
  r.negative_ = negative;
  return r;
}

std::optional<Integer> Integer::from_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // The limit counts leading zeros but not the sign; a lone "-" fails as it has no digits.
  if (!all_ascii_digits(text) || text.size() > kMaxIntegerDigits) return std::nullopt;
  return from_digits(negative, text);
}

Integer Integer::from_double_truncated(double value) {
  double t = std::trunc(value);
  // NaN and infinities become zero.
  if (!std::isfinite(t) || t == 0.0) return Integer();
  // 9.0e18 lies below 2^63, so the cast cannot overflow.
  if (std::fabs(t) < 9.0e18) return Integer(static_cast<std::int64_t>(t));
  // |t| = mantissa * 2^exponent with a 53-bit integer mantissa.
  int exponent = 0;
  double fraction = std::frexp(std::fabs(t), &exponent);
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  // Stays positive, as values here are at least 9.0e18. For 2^70, frexp gives 0.5 and 71, so the
  // mantissa is 2^52 and 18 doublings follow.
  exponent -= 53;
  std::string digits = std::to_string(mantissa);
  for (int i = 0; i < exponent; ++i) double_in_place(digits);
  return from_digits(t < 0, digits);
}

std::string Integer::text() const { return negative_ ? "-" + magnitude_ : magnitude_; }

std::optional<std::int64_t> Integer::to_int64() const {
  // Nineteen digits always fit in 64 unsigned bits, so stoull cannot throw.
  if (magnitude_.size() > 19) return std::nullopt;
  std::uint64_t m = std::stoull(magnitude_);
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative_) {
    // max + 1 is the magnitude of INT64_MIN, which is still allowed.
    if (m > max + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - m);
  }
  if (m > max) return std::nullopt;
  return static_cast<std::int64_t>(m);
}

std::int64_t Integer::clamp(std::int64_t low, std::int64_t high) const {
  // Beyond int64 the sign alone picks the bound. low must not exceed high.
  if (auto v = to_int64()) return std::clamp(*v, low, high);
  return negative_ ? low : high;
}

double Integer::to_double() const {
  // strtod-exact conversion of the decimal text; beyond the range it is an
  // infinity, which is what a reader of arbitrary integers would compute too.
  double d = std::strtod(magnitude_.c_str(), nullptr);
  return negative_ ? -d : d;
}

int compare(const Integer& a, const Integer& b) {
  if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
  int m = compare_magnitudes(a.magnitude_, b.magnitude_);
  // Among negatives the larger magnitude is the smaller number: -5 against -3 gives -1.
  return a.negative_ ? -m : m;
}

}  // namespace lan_protocol
