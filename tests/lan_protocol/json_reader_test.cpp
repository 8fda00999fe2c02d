// Reading received JSON: what is accepted, what it reads as (seen through the
// compact ASCII writer, which can show every value), and what is refused.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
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

struct ReadCase {
  const char* description;
  std::string text;
  std::string written;  // compact ASCII text of what was read
  Value::Kind kind;
};

void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.description; }

class JsonReadAccepts : public testing::TestWithParam<ReadCase> {};

TEST_P(JsonReadAccepts, ReadsAsExpected) {
  const ReadCase& c = GetParam();
  JsonReadResult r = read_json(c.text);
  ASSERT_TRUE(r) << c.description << ": " << r.error;
  EXPECT_EQ(r.value->kind(), c.kind) << c.description;
  EXPECT_EQ(write_compact_ascii(*r.value), c.written) << c.description;
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonReadAccepts,
    testing::Values(
        ReadCase{"integer", "42", "42", Value::Kind::integer},
        ReadCase{"minus zero is the integer 0", "-0", "0", Value::Kind::integer},
        ReadCase{"exponent makes a float", "1E2", "100.0", Value::Kind::real},
        ReadCase{"trailing zero of a fraction goes", "1.50", "1.5", Value::Kind::real},
        ReadCase{"negative zero float", "-0.0", "-0.0", Value::Kind::real},
        ReadCase{"integer beyond 64 bits stays exact", "-123456789012345678901234567890",
                 "-123456789012345678901234567890", Value::Kind::integer},
        ReadCase{"float beyond the range is infinite", "1e400", "Infinity", Value::Kind::real},
        ReadCase{"negative float beyond the range", "-1e400", "-Infinity", Value::Kind::real},
        ReadCase{"float below the range is zero", "-1e-400", "-0.0", Value::Kind::real},
        ReadCase{"huge exponent text", "1e999999999999999999999", "Infinity", Value::Kind::real},
        ReadCase{"tiny exponent text", "0.0e-999999999999999999999", "0.0", Value::Kind::real},
        ReadCase{"subnormal kept", "5e-324", "5e-324", Value::Kind::real},
        ReadCase{"NaN literal", "NaN", "NaN", Value::Kind::real},
        ReadCase{"Infinity literal", "Infinity", "Infinity", Value::Kind::real},
        ReadCase{"-Infinity literal", " -Infinity ", "-Infinity", Value::Kind::real},
        ReadCase{"white space around", " \t\r\n{} \n", "{}", Value::Kind::object},
        ReadCase{"surrogate pair is one character", R"("\ud83d\ude00")", R"("\ud83d\ude00")", Value::Kind::string},
        ReadCase{"lone surrogate kept", R"("\ud800x")", R"("\ud800x")", Value::Kind::string},
        ReadCase{"high surrogate then non-low escape", R"("\ud800\u0041")", R"("\ud800A")", Value::Kind::string},
        ReadCase{"two high surrogates stay lone", R"("\uD800\uDBFF")", R"("\ud800\udbff")", Value::Kind::string},
        ReadCase{"upper-case hex escape", R"("\u00E9")", R"("\u00e9")", Value::Kind::string},
        ReadCase{"escaped slash and short escapes", R"("\/\b\f\n\r\t\"\\")", R"("/\b\f\n\r\t\"\\")", Value::Kind::string},
        ReadCase{"raw Thai text", "\"\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB9\"", R"("\u0e04\u0e23\u0e39")", Value::Kind::string},
        ReadCase{"DEL is not a control character", "\"\x7f\"", R"("\u007f")", Value::Kind::string},
        ReadCase{"last duplicate wins, first place kept", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})", Value::Kind::object},
        ReadCase{"nested values", R"([true,false,null,[],{"x":[1.25]}])", R"([true,false,null,[],{"x":[1.25]}])",
                 Value::Kind::array}),
    [](const auto& row) { return case_name(row.param.description); });

struct RejectCase {
  const char* description;
  std::string text;
};

void PrintTo(const RejectCase& row, std::ostream* out) { *out << row.description; }

class JsonReadRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(JsonReadRejects, IsUnreadable) {
  JsonReadResult r = read_json(GetParam().text);
  EXPECT_FALSE(r) << GetParam().description;
  EXPECT_FALSE(r.error.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonReadRejects,
    testing::Values(RejectCase{"empty text", ""}, RejectCase{"only white space", " \n"},
                    RejectCase{"byte-order mark", "\xEF\xBB\xBF{}"},
                    RejectCase{"invalid UTF-8 byte", "\"\xFF\""},
                    RejectCase{"overlong UTF-8", "\"\xC0\xAF\""},
                    RejectCase{"raw surrogate in UTF-8", "\"\xED\xA0\x80\""},
                    RejectCase{"truncated UTF-8", "\"\xE0\xB8\""},
                    RejectCase{"above U+10FFFF", "\"\xF4\x90\x80\x80\""},
                    RejectCase{"raw control character in string", "\"a\tb\""},
                    RejectCase{"raw line feed in string", "\"a\nb\""},
                    RejectCase{"unknown escape", R"("\x41")"},
                    RejectCase{"short unicode escape", R"("\u12")"},
                    RejectCase{"unterminated string", R"("abc)"},
                    RejectCase{"leading zero", "01"},
                    RejectCase{"bare point", "1."},
                    RejectCase{"leading point", ".5"},
                    RejectCase{"bare exponent", "1e"},
                    RejectCase{"plus sign", "+1"},
                    RejectCase{"minus alone", "-"},
                    RejectCase{"hex number", "0x10"},
                    RejectCase{"underscore in number", "1_000"},
                    RejectCase{"-NaN is not a literal", "-NaN"},
                    RejectCase{"lower-case nan", "nan"},
                    RejectCase{"trailing comma in array", "[1,]"},
                    RejectCase{"trailing comma in object", R"({"a":1,})"},
                    RejectCase{"single quotes", "{'a':1}"},
                    RejectCase{"unquoted key", "{a:1}"},
                    RejectCase{"two values", "1 2"},
                    RejectCase{"comment", "1 // one"},
                    RejectCase{"non-breaking space as white space", "\xC2\xA0{}"},
                    RejectCase{"vertical tab as white space", "\v{}"},
                    RejectCase{"integer of 4301 digits", std::string(4301, '7')},
                    RejectCase{"nesting of 201 arrays", std::string(201, '[') + std::string(201, ']')}),
    [](const auto& row) { return case_name(row.param.description); });

TEST(JsonRead, LimitsSitJustInsideTheBounds) {
  EXPECT_TRUE(read_json(std::string(kMaxIntegerDigits, '7')));
  EXPECT_TRUE(read_json("-" + std::string(kMaxIntegerDigits, '7')));
  EXPECT_TRUE(read_json(std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']')));
  std::string deep_objects;
  for (std::size_t i = 0; i < kMaxJsonDepth; ++i) deep_objects += "{\"a\":";
  deep_objects += "1" + std::string(kMaxJsonDepth, '}');
  EXPECT_TRUE(read_json(deep_objects));
  EXPECT_FALSE(read_json("[" + deep_objects + "]"));
}

TEST(JsonRead, DuplicatesInLargeObjectsKeepFirstPlace) {
  // Past the size where the reader indexes keys, duplicates still resolve.
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k3\":\"late\",\"k39\":true}";
  JsonReadResult r = read_json(text);
  ASSERT_TRUE(r);
  const Object& o = r.value->as_object();
  ASSERT_EQ(o.size(), 40u);
  EXPECT_EQ(o.members()[3].first, "k3");
  EXPECT_EQ(o.members()[3].second, Value("late"));
  EXPECT_EQ(o.members()[39].second, Value(true));
}

TEST(JsonRead, NumbersReadToExactValues) {
  auto real = [](const char* t) { return read_json(t).value->as_real(); };
  EXPECT_EQ(real("0.1"), 0.1);
  EXPECT_EQ(real("1.7976931348623157e308"), 1.7976931348623157e308);
  EXPECT_TRUE(std::isinf(real("1.7976931348623159e308")));
  EXPECT_TRUE(std::signbit(real("-0.0")));
  EXPECT_TRUE(std::isnan(real("NaN")));
  EXPECT_EQ(read_json("9223372036854775808").value->as_integer().text(), "9223372036854775808");
  EXPECT_EQ(read_json("-9223372036854775808").value->as_integer().to_int64(), INT64_MIN);
}

TEST(JsonRead, ObjectHelperRequiresAnObject) {
  EXPECT_TRUE(read_json_object(R"({"kind":"device"})"));
  EXPECT_FALSE(read_json_object("[1]"));
  EXPECT_FALSE(read_json_object("{"));
}

}  // namespace
}  // namespace lan_protocol
