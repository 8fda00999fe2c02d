// Text rules both ends must share: white space, case mappings, the integer
// text rule, integer reading and false-like values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "lan_protocol/text.h"

namespace lan_protocol {
namespace {

// A lone high surrogate as the value model keeps it (WTF-8).
const std::string kLoneSurrogate = "\xED\xA0\x80";

TEST(WhiteSpace, IsExactlyTheListedSet) {
  const char32_t white[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x85, 0xA0,
                            0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Neighbours of the set and look-alikes that are not in it.
  const char32_t other[] = {0x00, 0x08, 0x0E, 0x1B, 0x21, 0x84, 0x86, 0x9F, 0xA1, 0x167F, 0x1681, 0x180E,
                            0x1FFF, 0x200B, 0x200C, 0x2027, 0x202A, 0x202E, 0x2030, 0x205E, 0x2060, 0x2FFF,
                            0x3001, 0xFEFF, U'a', U'ก'};
  for (char32_t c : other) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

struct TextCase {
  const char* description;
  std::string input;
  std::string expected;
};

TEST(Trim, RemovesOnlyTheWhiteSpaceSetFromBothEnds) {
  const TextCase cases[] = {
      {"ASCII spaces and controls", " \t\r\n abc \v\f", "abc"},
      {"information separators", "\x1C\x1Dx\x1E\x1F", "x"},
      {"no-break and ideographic space", "\u00A0ห้อง\u3000", "ห้อง"},
      {"next line and separators", "\u0085x\u2028\u2029", "x"},
      {"en quad to hair space", "\u2000\u200Ax\u202F\u205F", "x"},
      {"ogham space", "\u1680x", "x"},
      {"inner space stays", "  a b  ", "a b"},
      {"zero-width space is not trimmed", "\u200Bx\u200B", "\u200Bx\u200B"},
      {"byte-order mark is not trimmed", "\uFEFFx\uFEFF", "\uFEFFx\uFEFF"},
      {"empty", "", ""},
      {"only white space", " \u00A0\t ", ""},
      {"lone surrogate is kept", " " + kLoneSurrogate + " ", kLoneSurrogate},
      {"stray bytes are kept", " \xFF x \xC3", "\xFF x \xC3"},
      {"cut-off sequence after space", "\xE2\x80 ", "\xE2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.description;
}

TEST(CodePointCount, CountsCodePointsNotBytes) {
  const struct {
    std::string text;
    std::size_t count;
  } cases[] = {
      {"", 0}, {"abc", 3}, {"ไทย", 3}, {"\U0001F600", 1}, {"a" + kLoneSurrogate + "b", 3}, {"\xFF\xFE", 2},
      {"\xE0\xB8", 2},  // a cut-off Thai letter: two stray bytes
  };
  for (const auto& c : cases) EXPECT_EQ(code_point_count(c.text), c.count) << c.text;
}

TEST(FirstCodePoints, CutsAfterCodePointsNotBytes) {
  const struct {
    std::string text;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {"abc", 2, "ab"},
      {"abc", 5, "abc"},
      {"abc", 0, ""},
      {"", 3, ""},
      {"กิ่", 2, "กิ"},  // consonant, vowel mark, tone mark: three code points
      {"\U0001F600x", 1, "\U0001F600"},
      {kLoneSurrogate + "b", 1, kLoneSurrogate},
      {"\xFF\xFEz", 2, "\xFF\xFE"},
      {"\xE0\xB8z", 1, "\xE0"},  // a cut-off Thai letter: two stray bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_code_points(c.text, c.limit), c.expected) << c.text << " " << c.limit;
    // Cross-check: the cut holds as many code points as the count says.
    EXPECT_EQ(code_point_count(first_code_points(c.text, c.limit)), std::min(c.limit, code_point_count(c.text)))
        << c.text;
  }
}

TEST(ToLower, AppliesFullMappingWithFinalSigma) {
  const TextCase cases[] = {
      {"ASCII", "ABC xyz", "abc xyz"},
      {"dotted capital I becomes two code points", "\u0130", "i\u0307"},
      {"no Turkish rule for I", "I", "i"},
      {"final sigma at word end", "ΟΔΟΣ", "οδος"},
      {"final sigma in each word", "ΟΔΟΣ ΟΔΟΣ", "οδος οδος"},
      {"final sigma before punctuation", "ΑΣ.", "ας."},
      {"sigma at word start is not final", "ΣΑ", "σα"},
      {"sigma between letters is not final", "ΣΑΣΑ", "σασα"},
      {"lone sigma is not final", "Σ", "σ"},
      {"capital sharp s", "\u1E9E", "ß"},
      {"Thai has no case", "ห้องเรียน", "ห้องเรียน"},
      {"around a lone surrogate", "A" + kLoneSurrogate + "B", "a" + kLoneSurrogate + "b"},
      {"a lone surrogate ends the word", "ΑΣ" + kLoneSurrogate, "ας" + kLoneSurrogate},
      {"not UTF-8: unchanged", "AB\xFF", "AB\xFF"},
      {"not UTF-8 with non-ASCII: unchanged", "Ä\xC3", "Ä\xC3"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.input), c.expected) << c.description;
}

TEST(CaseFold, AppliesFullDefaultFolding) {
  const TextCase cases[] = {
      {"ASCII", "Room 4B", "room 4b"},
      {"sharp s", "ß", "ss"},
      {"sharp s in a word", "Straße", "strasse"},
      {"fi ligature", "ﬁ", "fi"},
      {"final sigma folds to sigma", "ΣΑΣ", "σασ"},
      {"small final sigma", "ς", "σ"},
      {"dotted capital I, not Turkic", "\u0130", "i\u0307"},
      {"apostrophe n", "ŉ", "ʼn"},
      {"Thai unchanged", "ป.4/2", "ป.4/2"},
      {"not UTF-8: unchanged", "A\x80", "A\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(case_fold(c.input), c.expected) << c.description;
}

TEST(ToUpper, AppliesFullMapping) {
  const TextCase cases[] = {
      {"method", "post", "POST"},
      {"mixed", "gEt", "GET"},
      {"sharp s", "ß", "SS"},
      {"fi ligature", "ﬁ", "FI"},
      {"apostrophe n", "ŉ", "ʼN"},
      {"not UTF-8: unchanged", "get\xFF", "get\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_upper(c.input), c.expected) << c.description;
}

struct IntegerTextCase {
  const char* description;
  std::string text;
  std::optional<std::string> value;  // decimal text, or nothing for unreadable
};

std::optional<std::string> parsed(const std::string& text) {
  auto v = parse_integer_text(text);
  return v ? std::optional<std::string>(v->text()) : std::nullopt;
}

TEST(IntegerText, FollowsTheRule) {
  const std::string many_nines(4300, '9');
  const IntegerTextCase cases[] = {
      {"zero", "0", "0"},
      {"ASCII digits", "123", "123"},
      {"Thai digits", "๑๒๓", "123"},
      {"Arabic-Indic digits", "٣٤", "34"},
      {"extended Arabic-Indic digits", "۱۲", "12"},
      {"full-width digits", "１２", "12"},
      {"mixed scripts", "1๒3", "123"},
      {"underscore between digits", "1_000", "1000"},
      {"underscores between Thai digits", "๑_๐๐๐_๐๐๐", "1000000"},
      {"doubled underscore", "1__0", std::nullopt},
      {"leading underscore", "_1", std::nullopt},
      {"trailing underscore", "1_", std::nullopt},
      {"underscore after the sign", "+_1", std::nullopt},
      {"plus sign", "+5", "5"},
      {"minus sign with spaces around", " -7 ", "-7"},
      {"minus zero", "-0", "0"},
      {"leading zeros", "007", "7"},
      {"no-break and ideographic space", "\u00A042\u3000", "42"},
      {"information separators are white space", "\x1C" "5\x1F", "5"},
      {"zero-width space is not white space", "\u200B1", std::nullopt},
      {"space inside", "1 2", std::nullopt},
      {"space after the sign", "- 1", std::nullopt},
      {"two signs", "+-1", std::nullopt},
      {"empty", "", std::nullopt},
      {"white space only", "  ", std::nullopt},
      {"sign only", "-", std::nullopt},
      {"decimal point", "1.0", std::nullopt},
      {"exponent", "1e3", std::nullopt},
      {"base prefix", "0x10", std::nullopt},
      {"letter number is not Nd", "Ⅻ", std::nullopt},
      {"superscript is not Nd", "²", std::nullopt},
      {"lone surrogate", "1" + kLoneSurrogate, std::nullopt},
      {"stray byte", "1\xFF", std::nullopt},
      {"beyond 64 bits, exact", "-123456789012345678901234567890", "-123456789012345678901234567890"},
      {"4300 digits", many_nines, many_nines},
      {"4301 digits", many_nines + "9", std::nullopt},
      {"4301 digits, leading zeros counted", "0" + many_nines, std::nullopt},
      {"underscores do not count as digits", "9_" + std::string(4299, '9'), many_nines},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.value) << c.description;
}

struct ReadIntegerCase {
  const char* description;
  Value value;
  std::optional<std::string> expected;
};

TEST(ReadInteger, FollowsTheTable) {
  const double inf = std::numeric_limits<double>::infinity();
  const ReadIntegerCase cases[] = {
      {"integer", Value(42), "42"},
      {"big integer", Value(*Integer::from_decimal("123456789012345678901234567890")),
       "123456789012345678901234567890"},
      {"true", Value(true), "1"},
      {"false", Value(false), "0"},
      {"float truncates", Value(2.9), "2"},
      {"negative float truncates toward zero", Value(-2.9), "-2"},
      {"float beyond 64 bits, exact", Value(1e20), "100000000000000000000"},
      {"negative zero", Value(-0.0), "0"},
      {"NaN", Value(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
      {"infinity", Value(inf), std::nullopt},
      {"minus infinity", Value(-inf), std::nullopt},
      {"digit string", Value("1700000000"), "1700000000"},
      {"string with white space", Value(" 12 "), "12"},
      {"Thai digit string", Value("๔๒"), "42"},
      {"fraction string", Value("1.5"), std::nullopt},
      {"empty string", Value(""), std::nullopt},
      {"null", Value(), std::nullopt},
      {"array", Value(Array{Value(1)}), std::nullopt},
      {"object", Value(Object{{"a", Value(1)}}), std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = read_integer(c.value);
    EXPECT_EQ(v ? std::optional<std::string>(v->text()) : std::nullopt, c.expected) << c.description;
  }
}

TEST(FalseLike, FollowsTheTable) {
  const struct {
    const char* description;
    Value value;
    bool false_like;
  } cases[] = {
      {"null", Value(), true},
      {"false", Value(false), true},
      {"true", Value(true), false},
      {"integer 0", Value(0), true},
      {"integer 1", Value(1), false},
      {"integer -1", Value(-1), false},
      {"float 0.0", Value(0.0), true},
      {"float -0.0", Value(-0.0), true},
      {"tiny float", Value(5e-324), false},
      {"NaN", Value(std::numeric_limits<double>::quiet_NaN()), false},
      {"empty string", Value(""), true},
      {"string 0", Value("0"), false},
      {"string false", Value("false"), false},
      {"string of a space", Value(" "), false},
      {"empty array", Value(Array{}), true},
      {"array holding false", Value(Array{Value(false)}), false},
      {"empty object", Value(Object{}), true},
      {"object", Value(Object{{"a", Value(0)}}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_false_like(c.value), c.false_like) << c.description;
    EXPECT_EQ(is_true_like(&c.value), !c.false_like) << c.description;
  }
  EXPECT_TRUE(is_false_like(static_cast<const Value*>(nullptr))) << "an absent member";
}

}  // namespace
}  // namespace lan_protocol
