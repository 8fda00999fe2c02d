// The four JSON texts: canonical (what signatures cover), compact, compact
// ASCII, indented; and the float text they share.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"

namespace lan_protocol {
namespace {

// A description as a test name: letters and digits kept, the rest "_".
std::string case_name(std::string_view description) {
  std::string name;
  for (char c : description) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

Value read(const std::string& text) {
  JsonReadResult r = read_json(text);
  EXPECT_TRUE(r) << text << ": " << r.error;
  return r.value.value_or(Value());
}

struct FloatCase {
  double value;
  const char* text;
};

TEST(FloatText, LaysOutShortestDigits) {
  const FloatCase cases[] = {
      {1.0, "1.0"},
      {100.0, "100.0"},
      {12.5, "12.5"},
      {0.5, "0.5"},
      {0.0001, "0.0001"},
      {0.000125, "0.000125"},
      {0.00001, "1e-05"},
      {1.25e-07, "1.25e-07"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789.125, "123456789.125"},
      {999999999999999.75, "999999999999999.8"},  // tie: the even digit string
      {-2.5, "-2.5"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {-1e-300, "-1e-300"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_text(c.value), c.text) << c.text;
}

TEST(FloatText, RoundTripsThroughTheReader) {
  const double samples[] = {3.141592653589793, 2.2250738585072014e-308, 4.9406564584124654e-324,
                            1e15, 1e-4, 9.999999999999999e15, 123e-20, 6.02214076e23};
  for (double d : samples) {
    Value back = read(float_text(d));
    ASSERT_TRUE(back.is_real()) << d;
    EXPECT_EQ(back.as_real(), d) << float_text(d);
  }
}

struct CanonicalCase {
  const char* description;
  std::string input;
  std::string canonical;
};

void PrintTo(const CanonicalCase& row, std::ostream* out) { *out << row.description; }

class CanonicalText : public testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalText, IsExact) {
  const auto& c = GetParam();
  Value v = read(c.input);
  EXPECT_EQ(write_canonical(v, true), c.canonical) << c.description;
  // Reading the canonical text and writing it again changes nothing.
  EXPECT_EQ(write_canonical(read(c.canonical), true), c.canonical) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanonicalText,
    testing::Values(
        CanonicalCase{"discovery request order", R"({"kind":"discover","timestamp":1,"nonce":"n","console":"QuorvaneDeskmora","signature":"s"})",
                      R"({"console":"QuorvaneDeskmora","kind":"discover","nonce":"n","timestamp":1})"},
        CanonicalCase{"nested objects sorted, nested signature kept",
                      R"({"timestamp":2,"device":{"z":1,"signature":"x","a":{"d":1,"c":2}},"kind":"device"})",
                      R"({"device":{"a":{"c":2,"d":1},"signature":"x","z":1},"kind":"device","timestamp":2})"},
        CanonicalCase{"code point order of keys", "{\"a\":1,\"\xC3\xA9\":2,\"_\":3,\"B\":4}",
                      "{\"B\":4,\"_\":3,\"a\":1,\"\xC3\xA9\":2}"},
        CanonicalCase{"U+FFFF before U+1F600 (UTF-16 order would differ)",
                      "{\"\xF0\x9F\x98\x80\":1,\"\xEF\xBF\xBF\":2}", "{\"\xEF\xBF\xBF\":2,\"\xF0\x9F\x98\x80\":1}"},
        CanonicalCase{"integer and float differ", R"({"i":1,"f":1.0,"e":1E2,"z":-0,"n":NaN})",
                      R"({"e":100.0,"f":1.0,"i":1,"n":NaN,"z":0})"},
        CanonicalCase{"escapes", R"({"s":"a\nb\u001f\"\\\/\u007f\u2028"})",
                      "{\"s\":\"a\\nb\\u001f\\\"\\\\/\x7f\xE2\x80\xA8\"}"},
        CanonicalCase{"Thai stays raw", R"({"name":"\u0e2a\u0e21\u0e0a\u0e32\u0e22"})",
                      "{\"name\":\"\xE0\xB8\xAA\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB2\xE0\xB8\xA2\"}"},
        CanonicalCase{"empty containers and literals", R"({"a":[],"b":{},"c":[null,true,false]})",
                      R"({"a":[],"b":{},"c":[null,true,false]})"},
        CanonicalCase{"last duplicate is what is signed", R"({"a":1,"a":2})", R"({"a":2})"}),
    [](const auto& row) { return case_name(row.param.description); });

TEST(CanonicalText, SignatureDroppedOnlyAtTopLevelAndOnlyWhenAsked) {
  Value v = read(R"({"signature":"x","b":{"signature":"y"}})");
  EXPECT_EQ(write_canonical(v, true), R"({"b":{"signature":"y"}})");
  EXPECT_EQ(write_canonical(v, false), R"({"b":{"signature":"y"},"signature":"x"})");
}

TEST(JsonWriters, LoneSurrogateFailsEveryUtf8TextButNotAscii) {
  Value in_value = read(R"({"k":"\ud800"})");
  Value in_key = read(R"({"\udfff":1})");
  for (const Value* v : {&in_value, &in_key}) {
    EXPECT_THROW(write_canonical(*v, true), JsonEncodingError);
    EXPECT_THROW(write_compact(*v), JsonEncodingError);
    EXPECT_THROW(write_indented(*v, 2, "\n"), JsonEncodingError);
  }
  EXPECT_EQ(write_compact_ascii(in_value), R"({"k":"\ud800"})");
  EXPECT_EQ(write_compact_ascii(in_key), R"({"\udfff":1})");
}

TEST(JsonWriters, EscapePolicyWritesWhatStrictWritingRefuses) {
  struct Case {
    const char* description;
    std::string text;
    std::string literal;
  } cases[] = {
      {"lone surrogate as its escape", "a\xED\xA0\x80" "b", "\"a\\ud800b\""},
      {"stray byte as U+FFFD", "a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"cut sequence as U+FFFD", "\xE0\xB8", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"Tcl's NUL form is not UTF-8", "\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"valid text unchanged, escapes kept", "\xE0\xB8\x81\n\"", "\"\xE0\xB8\x81\\n\\\"\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.text, Unencodable::escape);
    EXPECT_EQ(out, c.literal) << c.description;
  }
  // A lone surrogate written this way reads back as the same string.
  Value v = read(R"({"name":"\udc00x"})");
  EXPECT_EQ(read(write_compact(v, Unencodable::escape)), v);
  EXPECT_EQ(read(write_indented(v, 2, "\n", Unencodable::escape)), v);
  EXPECT_EQ(write_indented(v.as_object(), 2, "\n", Unencodable::escape), write_indented(v, 2, "\n", Unencodable::escape));
}

TEST(JsonWriters, CompactKeepsInsertionOrderAndEveryMember) {
  Object o;
  o.set("kind", "discover");
  o.set("timestamp", std::int64_t{1700000000});
  o.set("nonce", "ab");
  o.set("console", "QuorvaneDeskmora");
  o.set("signature", "cd");
  EXPECT_EQ(write_compact(o),
            R"({"kind":"discover","timestamp":1700000000,"nonce":"ab","console":"QuorvaneDeskmora","signature":"cd"})");
}

TEST(JsonWriters, CompactAsciiEscapesEverythingOutsidePrintableAscii) {
  Value v = read("[\"\xE0\xB8\x81 \xF0\x9F\x98\x80 \x7f ~\\t\\u0001\"]");
  EXPECT_EQ(write_compact_ascii(v), R"(["\u0e01 \ud83d\ude00 \u007f ~\t\u0001"])");
  EXPECT_EQ(write_compact(v), "[\"\xE0\xB8\x81 \xF0\x9F\x98\x80 \x7f ~\\t\\u0001\"]");
}

TEST(JsonWriters, IndentedFormOfADataFile) {
  Value v = read(R"({"devices":{"a":{"name":"\u0e01","n":[1,2.5]}},"layouts":{},"list":[],"x":null})");
  EXPECT_EQ(write_indented(v, 2, "\n"),
            "{\n"
            "  \"devices\": {\n"
            "    \"a\": {\n"
            "      \"name\": \"\xE0\xB8\x81\",\n"
            "      \"n\": [\n"
            "        1,\n"
            "        2.5\n"
            "      ]\n"
            "    }\n"
            "  },\n"
            "  \"layouts\": {},\n"
            "  \"list\": [],\n"
            "  \"x\": null\n"
            "}");
  EXPECT_EQ(write_indented(read(R"({"a":1})"), 2, "\r\n"), "{\r\n  \"a\": 1\r\n}");
  EXPECT_EQ(write_indented(Value(Object{}), 2, "\n"), "{}");
}

TEST(JsonWriters, ReadWriteReadIsStable) {
  const char* texts[] = {
      R"({"kind":"device","timestamp":"1700000000","nonce":"0123456789abcdef","device":{"monitor_count":2.0,"capabilities":["remote_assistance",5,null]}})",
      R"([1e-7,123456789012345678901234567890,-0.0,"\u0000\ud83d\ude00",{"":{}}])",
  };
  for (const char* t : texts) {
    Value once = read(t);
    // The compact texts keep everything, order included.
    EXPECT_EQ(read(write_compact(once)), once) << t;
    EXPECT_EQ(read(write_compact_ascii(once)), once) << t;
    // Every text reads back to a value that writes the very same bytes.
    for (auto writer : {+[](const Value& v) { return write_compact(v); },
                        +[](const Value& v) { return write_compact_ascii(v); },
                        +[](const Value& v) { return write_canonical(v); }}) {
      std::string first = writer(once);
      EXPECT_EQ(writer(read(first)), first);
    }
  }
}

}  // namespace
}  // namespace lan_protocol
