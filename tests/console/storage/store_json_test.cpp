/*
 * Checks the bytes that strings and JSON values become: a single literal, a whole document
 * indented or compact, and the plain text form of a value. Samples go through the shared JSON
 * reader first, so output can be compared both as bytes and as the value it reads back to.
 * Expected bytes come from hand-written literals and, for whole documents, also from the shared
 * writers.
 */
#include "console/storage/store_json.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"

namespace deskmora {
namespace {

namespace lp = lan_protocol;

// A text that does not parse marks the test as failed but does not stop it: the caller goes on
// with a default value.
lp::Value parse(std::string_view text) {
  auto r = lp::read_json(text);
  EXPECT_TRUE(r.value.has_value()) << text << ": " << r.error;
  return r.value.value_or(lp::Value());
}

struct LiteralCase {
  const char* description;
  // A std::string and not a char pointer, because one row holds a zero byte and gives its length
  // explicitly.
  std::string text;
  std::string literal;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LiteralCase.
void PrintTo(const LiteralCase& row, std::ostream* out) { *out << row.description; }

class TextLiteral : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(TextLiteral, EscapesOnlyWhatJsonNeeds) {
  std::string out;
  append_text_literal(out, GetParam().text);
  EXPECT_EQ(out, GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextLiteral,
    ::testing::Values(LiteralCase{"plain", "abc", R"("abc")"}, LiteralCase{"empty", "", R"("")"},
                    LiteralCase{"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
                    LiteralCase{"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
                    LiteralCase{"other controls", std::string("\x00\x1f", 2), R"("\u0000\u001f")"},
                    LiteralCase{"slash and DEL raw", "/\x7f", "\"/\x7f\""},
                    LiteralCase{"Thai raw", "สมชาย", "\"สมชาย\""},
                    LiteralCase{"line separators raw", "a\u2028b\u2029c\u0085", "\"a\u2028b\u2029c\u0085\""},
                    LiteralCase{"astral raw", "\U0001F600", "\"\U0001F600\""},
                    LiteralCase{"lone high surrogate escaped", "a\xED\xA0\x80z", R"("a\ud800z")"},
                    LiteralCase{"lone low surrogate escaped", "\xED\xBF\xBF", R"("\udfff")"},
                    LiteralCase{"stray byte replaced", "a\xFFz", "\"a\xEF\xBF\xBDz\""},
                    LiteralCase{"cut sequence replaced", "a\xE0\xB8", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
                    LiteralCase{"overlong replaced", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""}),
    [](const auto& p) {
      // GoogleTest accepts only letters, digits and underscores in these names, and they must be
      // unique: "short escapes" becomes short_escapes. Two descriptions that differ only in
      // punctuation would collide.
      std::string name;
      for (char c : std::string(p.param.description)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(TextLiteral, LoneSurrogateReadsBackAsTheSameString) {
  // U+D800 and U+DC01, with a hyphen between them so that their escapes can't be read as one
  // surrogate pair.
  const std::string text = "id-\xED\xA0\x80-\xED\xB0\x81";
  std::string literal;
  append_text_literal(literal, text);
  EXPECT_EQ(parse(literal), lp::Value(text));
}

// Where a value can be written as UTF-8 at all, our texts must be exactly
// the shared writers' texts: an independent path to the same bytes.
TEST(DocumentText, AgreesWithTheSharedWriters) {
  // The samples include nested empty containers, a repeated key and an integer wider than 64 bits.
  // One holds NaN, so the read-back checks below also need a value comparison that counts NaN as
  // equal to itself.
  const char* samples[] = {
      R"({})",
      R"([])",
      R"({"a":{},"b":[],"c":[{}],"d":[[]]})",
      R"({"layouts":{"s|r":{"rows":5,"columns":6,"seats":{"0":"x","7":"y"}}},"z":null})",
      R"([1,-2,3.5,1e+16,true,false,null,"t\n\u0001"])",
      R"({"n":NaN,"i":Infinity,"m":-Infinity,"z":-0.0,"big":123456789012345678901234567890})",
      R"({"thai":"ห้อง ๑","sep":"a\u2028b","dup":1,"dup":2})",
  };
  for (const char* sample : samples) {
    const lp::Value v = parse(sample);
    EXPECT_EQ(document_text(v, "\n"), lp::write_indented(v, 2, "\n")) << sample;
    EXPECT_EQ(document_text(v, "\r\n"), lp::write_indented(v, 2, "\r\n")) << sample;
    EXPECT_EQ(compact_text(v), lp::write_compact(v)) << sample;
    // read -> write -> read gives the same value back.
    EXPECT_EQ(parse(document_text(v, "\r\n")), v) << sample;
    EXPECT_EQ(parse(compact_text(v)), v) << sample;
  }
}

TEST(DocumentText, SmallDocumentBytes) {
  const lp::Value v = parse(R"({"a":{"b":[1,{}],"c":[]},"d":"x"})");
  // Pins the layout by hand: two spaces a level, empty containers on one line, and no line end
  // after the last brace.
  EXPECT_EQ(document_text(v, "\r\n"),
            "{\r\n  \"a\": {\r\n    \"b\": [\r\n      1,\r\n      {}\r\n    ],\r\n    \"c\": []\r\n  },\r\n"
            "  \"d\": \"x\"\r\n}");
  EXPECT_EQ(document_text(v.as_object(), "\n"), document_text(v, "\n"));
}

struct TextFormCase {
  const char* json;
  std::string text;
};

TEST(TextForm, ValuesThatAreNotText) {
  // Strings keep their trailing space, 1.0 keeps its fraction, small exponents get two digits,
  // null gives empty text, and arrays and objects come out as compact JSON.
  const TextFormCase cases[] = {
      {R"("x ")", "x "},   {"12", "12"},         {"-3", "-3"},          {"1.0", "1.0"},
      {"2.5e-7", "2.5e-07"}, {"NaN", "nan"},     {"Infinity", "inf"},   {"-Infinity", "-inf"},
      {"true", "True"},   {"false", "False"},   {"null", ""},          {R"([1,"a"])", R"([1,"a"])"},
      {R"({"k":"ห"})", R"({"k":"ห"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_form(parse(c.json)), c.text) << c.json;
}

}  // namespace
}  // namespace deskmora
