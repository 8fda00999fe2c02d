// An exact whole number of any size (up to kMaxIntegerDigits decimal digits),
// as JSON integers and integer reading need: an agent whose reader keeps big
// integers must never see its payload refused for a number we rounded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lan_protocol {

// Longest decimal integer accepted from outside (JSON text, integer text).
inline constexpr std::size_t kMaxIntegerDigits = 4300;

class Integer {
 public:
  Integer() = default;  // zero
  Integer(std::int64_t value);  // NOLINT(google-explicit-constructor): numbers read naturally

  // From an optional sign and ASCII digits (leading zeros allowed). Returns
  // nothing when the text is not of that form or has more than
  // kMaxIntegerDigits digits.
  static std::optional<Integer> from_decimal(std::string_view text);
  // From the digits alone (already checked to be ASCII digits).
  static Integer from_digits(bool negative, std::string_view digits);
  // A finite double truncated toward zero, exactly (1e300 gives 301 digits).
  static Integer from_double_truncated(double value);

  bool is_negative() const { return negative_; }
  bool is_zero() const { return magnitude_ == "0"; }
  // Decimal text: "-" for negatives, no leading zeros, "0" for zero.
  std::string text() const;
  std::size_t digit_count() const { return magnitude_.size(); }

  std::optional<std::int64_t> to_int64() const;
  // The value clamped into [low, high].
  std::int64_t clamp(std::int64_t low, std::int64_t high) const;
  // The value as the nearest double (infinite beyond the double range).
  double to_double() const;

  friend int compare(const Integer& a, const Integer& b);
  friend bool operator==(const Integer& a, const Integer& b) {
    return a.negative_ == b.negative_ && a.magnitude_ == b.magnitude_;
  }
  friend bool operator<(const Integer& a, const Integer& b) { return compare(a, b) < 0; }

 private:
  bool negative_ = false;
  std::string magnitude_ = "0";  // ASCII digits, no leading zeros
};

}  // namespace lan_protocol
