// UTF-8 helpers for the JSON reader and writers. Strings in the value model
// are UTF-8, except that a lone surrogate read from a JSON escape is kept in
// the generalized (WTF-8) form: ED A0..BF 80..BF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lan_protocol::utf8 {

// Whether `text` is strict UTF-8: no overlong forms, no encoded surrogates,
// nothing above U+10FFFF.
bool is_valid(std::string_view text);

// Appends the UTF-8 (or, for U+D800..U+DFFF, WTF-8) form of `cp`.
void append(std::string& out, char32_t cp);

// Decodes one code point at `pos` of well-formed UTF-8/WTF-8 text and moves
// `pos` past it. Text from the value model is always well formed.
char32_t decode(std::string_view text, std::size_t& pos);

// Whether any of the eight bytes of `block` is below 0x20, a quotation mark
// or a backslash, or (with `flag_high`) 0x80 or above; or (with `flag_ed`)
// the byte 0xED. The JSON string scanners skip whole blocks for which this
// is false. Exact as an "any" test: borrows only follow a real match.
inline bool block_needs_attention(std::uint64_t block, bool flag_high, bool flag_ed) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & high; };
  std::uint64_t hit = ((block - ones * 0x20) & ~block & high) | has_zero(block ^ (ones * '"')) |
                      has_zero(block ^ (ones * '\\'));
  if (flag_high) hit |= block & high;
  if (flag_ed) hit |= has_zero(block ^ (ones * 0xED));
  return hit != 0;
}

// Length of the UTF-8 sequence at `pos`, or 0 when the bytes there are not
// one: a stray or overlong byte, a sequence cut short, a code point above
// U+10FFFF, or (unless `allow_surrogates`, the WTF-8 form the value model
// keeps lone surrogates in) an encoded surrogate.
std::size_t sequence_length(std::string_view text, std::size_t pos, bool allow_surrogates = true);

// The code point at `pos`, whose sequence_length is not 0.
inline char32_t peek(std::string_view text, std::size_t pos) { return decode(text, pos); }

inline bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Whether the well-formed text holds a lone surrogate (ED A0..BF).
bool has_surrogate(std::string_view text);

}  // namespace lan_protocol::utf8
