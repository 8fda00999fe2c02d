// Text rules both ends apply alike: the white-space set, Unicode full lower
// case and case folding (through ICU), the integer text rule, integer reading
// and false-like values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lan_protocol/integer.h"
#include "lan_protocol/json_value.h"

namespace lan_protocol {

// U+0009..U+000D, U+001C..U+001F, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000. Not U+200B, U+FEFF.
bool is_white_space(char32_t c);

// Removes white space from both ends of UTF-8 (or WTF-8) text.
std::string trim(std::string_view text);

// Unicode default full lower-case mapping, with Final_Sigma, no language
// rules. Lone surrogates (WTF-8) stay as they are and the text around them
// is mapped; any other text that is not UTF-8 is returned unchanged. The same
// holds for to_upper and case_fold.
std::string to_lower(std::string_view text);

// Unicode full upper-case mapping (HTTP methods are signed upper-cased).
std::string to_upper(std::string_view text);

// Unicode full case folding (default, not Turkic).
std::string case_fold(std::string_view text);

// Number of code points in UTF-8 (or WTF-8) text; a byte that starts no
// well-formed sequence counts as one.
std::size_t code_point_count(std::string_view text);

// The first `limit` code points of UTF-8 (or WTF-8) text, counted as
// code_point_count counts them: the cut never splits a sequence.
std::string first_code_points(std::string_view text, std::size_t limit);

// The integer text rule: trimmed, optional sign, one or more digits of
// general category Nd (with their digit values), a single "_" allowed
// between two digits. Nothing for anything else, or more than
// kMaxIntegerDigits digits.
std::optional<Integer> parse_integer_text(std::string_view text);

// Integer reading of a JSON value: integer itself, true/false 1/0, finite
// real truncated toward zero, string by the integer text rule; nothing for
// NaN, infinities, null, arrays and objects.
std::optional<Integer> read_integer(const Value& value);

// False-like: null, false, integer 0, real zero of either sign, "", [] and {}.
bool is_false_like(const Value& value);
// An absent member is false-like too.
inline bool is_false_like(const Value* value) { return value == nullptr || is_false_like(*value); }
inline bool is_true_like(const Value* value) { return !is_false_like(value); }

}  // namespace lan_protocol
