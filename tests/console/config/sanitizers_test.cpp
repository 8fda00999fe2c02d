/*
 * Checks how loosely typed JSON values become usable settings, and which texts count as a number
 * at all. Three tables feed a port, a cards-per-row and a refresh reader; a row pairs one value
 * with the result wanted, and the test passes the fallback as the second argument (47831, 5 or
 * 2.0), so a row expecting that number is mostly one that must be refused. The plain tests at the
 * end call the number readers directly, where a refusal shows as an empty result instead of a
 * fallback. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "console/config/number_reading.h"
#include "console/config/teacher_config.h"

namespace deskmora {
namespace {

using lan_protocol::Array;
using lan_protocol::Integer;
using lan_protocol::Object;
using lan_protocol::Value;

// Serves both as an input and as an expected result, since infinity compares equal to itself.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Used as an input only: NaN is unequal even to itself, so an EXPECT_EQ against it would fail
// whatever the reader gave.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds integers that no C++ literal can hold, such as the 400-digit ones below. The result of
// from_decimal is dereferenced unchecked, so the text must be a plain decimal number with at most
// a minus sign in front.
Value big_integer(const std::string& digits) { return Value(*Integer::from_decimal(digits)); }

struct IntCase {
  const char* description;
  Value value;
  // For a refused value this is the fallback the test passes in, not an error mark.
  int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IntCase. A failing row is then shown by its description instead of a dump of its bytes.
void PrintTo(const IntCase& row, std::ostream* out) { *out << row.description; }

// GoogleTest accepts only ASCII letters, digits and underscores in these names and wants them
// unique within a suite. "real -0.5 truncated to 0" becomes "real__0_5_truncated_to_0", so two
// descriptions that differ only in punctuation would collide. The cast matters because isalnum is
// undefined for a negative char.
std::string name_of(const char* description) {
  std::string name;
  for (const char* p = description; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// Has no members of its own, but must be a class apart from SafeCardsPerRow: with one fixture for
// both, each test would run over both tables.
class SafePort : public ::testing::TestWithParam<IntCase> {};

TEST_P(SafePort, ReadsAWholeNumberInsideThePortRangeElseTheDefault) {
  EXPECT_EQ(_safe_port(GetParam().value, 47831), GetParam().expected);
}

// A number outside 1024 to 65535 gives the fallback and is not moved to the nearest bound. Reals
// lose their fraction before the range check: 65535.99 becomes 65535 and is taken, 1023.99 becomes
// 1023 and is refused. A text has to be whole already, so "2000.0" is refused, while white space,
// a plus sign, an underscore between digits and Thai digits are accepted. Booleans count as 1 and
// 0, both below the range.
INSTANTIATE_TEST_SUITE_P(
    Table, SafePort,
    ::testing::Values(IntCase{"below range 80", Value(80), 47831}, IntCase{"above range 65536", Value(65536), 47831},
                      IntCase{"lowest 1024", Value(1024), 1024}, IntCase{"highest 65535", Value(65535), 65535},
                      IntCase{"1023 just below", Value(1023), 47831},
                      IntCase{"text 1024", Value("1024"), 1024},
                      IntCase{"text with white space and sign", Value(" \t+2000\n"), 2000},
                      IntCase{"text with underscore", Value("2_000"), 2000},
                      IntCase{"text in Thai digits", Value("๒๐๐๐"), 2000},
                      IntCase{"text holding a fraction", Value("2000.0"), 47831},
                      IntCase{"text holding no number", Value("port"), 47831},
                      IntCase{"empty text", Value(""), 47831},
                      IntCase{"real truncated 47831.9", Value(47831.9), 47831},
                      IntCase{"real truncated to 65535", Value(65535.99), 65535},
                      IntCase{"real truncated below range", Value(1023.99), 47831},
                      IntCase{"true is 1", Value(true), 47831}, IntCase{"false is 0", Value(false), 47831},
                      IntCase{"null", Value(), 47831}, IntCase{"list", Value(Array{Value(2000)}), 47831},
                      IntCase{"object", Value(Object{{"port", Value(2000)}}), 47831},
                      IntCase{"NaN", Value(kNaN), 47831}, IntCase{"infinity", Value(kInf), 47831},
                      IntCase{"integer beyond 64 bits", big_integer("100000000000000000000000000000"), 47831},
                      IntCase{"negative", Value(-5000), 47831}),
    [](const auto& row) { return name_of(row.param.description); });

class SafeCardsPerRow : public ::testing::TestWithParam<IntCase> {};

TEST_P(SafeCardsPerRow, ReadsAWholeNumberClampedToTwoToEight) {
  EXPECT_EQ(_safe_cards_per_row(GetParam().value, 5), GetParam().expected);
}

// Unlike the port, a number out of range moves to the nearer bound, 2 or 8, and only what is no
// number gives 5. Truncation comes first, so -0.5 becomes 0 and then 2. Integers past 64 bits must
// clamp by their sign and not wrap round. Infinity has no whole part and falls back, though 1e300
// clamps. The whole-room text is matched exactly, with neither case nor spaces forgiven.
INSTANTIATE_TEST_SUITE_P(
    Table, SafeCardsPerRow,
    ::testing::Values(IntCase{"1 clamps to 2", Value(1), 2}, IntCase{"9 clamps to 8", Value(9), 8},
                      IntCase{"2 stays", Value(2), 2}, IntCase{"8 stays", Value(8), 8},
                      IntCase{"the whole room", Value("whole_room"), CARDS_PER_ROW_WHOLE_ROOM},
                      IntCase{"the whole room in capitals is no choice", Value("WHOLE_ROOM"), 5},
                      IntCase{"the whole room with spaces is no choice", Value(" whole_room"), 5},
                      IntCase{"real 4.7 truncated", Value(4.7), 4}, IntCase{"real -0.5 truncated to 0", Value(-0.5), 2},
                      IntCase{"text 6", Value("6"), 6}, IntCase{"text 6.5 is not whole", Value("6.5"), 5},
                      IntCase{"text with white space", Value("  7 "), 7},
                      IntCase{"text negative", Value("-3"), 2},
                      IntCase{"null", Value(), 5}, IntCase{"true is 1", Value(true), 2},
                      IntCase{"false is 0", Value(false), 2}, IntCase{"list", Value(Array{}), 5},
                      IntCase{"object", Value(Object{}), 5}, IntCase{"NaN", Value(kNaN), 5},
                      IntCase{"minus infinity", Value(-kInf), 5},
                      IntCase{"huge integer clamps", big_integer("99999999999999999999999"), 8},
                      IntCase{"huge negative integer clamps", big_integer("-99999999999999999999999"), 2},
                      IntCase{"huge real clamps", Value(1e300), 8}),
    [](const auto& row) { return name_of(row.param.description); });

// Kept apart from IntCase because an int field would cut expected values such as 0.7 or 1.25.
struct RealCase {
  const char* description;
  Value value;
  double expected;
};

void PrintTo(const RealCase& row, std::ostream* out) { *out << row.description; }

class SafeRefresh : public ::testing::TestWithParam<RealCase> {};

TEST_P(SafeRefresh, ReadsARealClampedToTheInterval) {
  double got = _safe_refresh(GetParam().value, 2.0);
  // Exact equality is intended: a clamped value must be the very double written as 0.7 or 10.0,
  // with no rounding on the way.
  EXPECT_EQ(got, GetParam().expected);
}

// Here infinity clamps to a bound, where the two whole-number readers fall back; NaN has no nearer
// bound and gives 2.0. "1e400" is too large for a double, reads as infinity and so ends at 10.0,
// and the 400-digit integers do the same by their sign. Texts follow a narrower grammar than the
// port's: Thai digits and underscores give the fallback.
INSTANTIATE_TEST_SUITE_P(
    Table, SafeRefresh,
    ::testing::Values(RealCase{"0.5 clamps up", Value(0.5), 0.7}, RealCase{"10.5 clamps down", Value(10.5), 10.0},
                      RealCase{"1.25 stays", Value(1.25), 1.25}, RealCase{"bounds stay low", Value(0.7), 0.7},
                      RealCase{"bounds stay high", Value(10.0), 10.0},
                      RealCase{"integer 3", Value(3), 3.0}, RealCase{"text 3", Value("3"), 3.0},
                      RealCase{"text with fraction and white space", Value(" 2.5\u3000"), 2.5},
                      RealCase{"text with exponent", Value("15e-1"), 1.5},
                      RealCase{"text holding no number", Value("soon"), 2.0},
                      RealCase{"empty text", Value(""), 2.0},
                      RealCase{"true is 1.0", Value(true), 1.0}, RealCase{"false is 0.0", Value(false), 0.7},
                      RealCase{"null", Value(), 2.0}, RealCase{"list", Value(Array{Value(3)}), 2.0},
                      RealCase{"object", Value(Object{}), 2.0}, RealCase{"NaN", Value(kNaN), 2.0},
                      RealCase{"infinity clamps", Value(kInf), 10.0},
                      RealCase{"minus infinity clamps", Value(-kInf), 0.7},
                      RealCase{"text infinity", Value("infinity"), 10.0},
                      RealCase{"text minus Infinity", Value("-Infinity"), 0.7},
                      RealCase{"text plus infinity", Value(" +infinity "), 10.0},
                      RealCase{"text inf is no word", Value("+inf"), 2.0},
                      RealCase{"text nan", Value("nan"), 2.0},
                      RealCase{"text without whole digits", Value(".5"), 2.0},
                      RealCase{"text without fraction digits", Value("5."), 2.0},
                      RealCase{"text with underscore", Value("1_5"), 2.0},
                      RealCase{"text in Thai digits", Value("๓"), 2.0},
                      RealCase{"text overflowing", Value("1e400"), 10.0},
                      RealCase{"integer beyond the double range", big_integer(std::string(400, '9')), 10.0},
                      RealCase{"negative integer beyond the double range", big_integer("-" + std::string(400, '9')),
                               0.7}),
    [](const auto& row) { return name_of(row.param.description); });

struct TextCase {
  const char* text;
  double expected;
};

// Texts that read as a number, and what they read as.
TEST(ParseRealText, ReadsDecimalNumbersAndTheWordInfinity) {
  // The long exponents do not fit in 64 bits, so a reader that stores them in an integer must
  // saturate and not wrap. "1e-99999999999999999999" has to sink to 0.0, and a zero mantissa stays
  // 0.0 however large its exponent is.
  const TextCase cases[] = {
      {"3", 3.0},
      {"-3", -3.0},
      {"+3.25", 3.25},
      {"0.5", 0.5},
      {"00012", 12.0},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"2.5e-1", 0.25},
      {"15e-1", 1.5},
      {"1e010", 1e10},
      {"0.1", 0.1},
      {"\u00a0 7 \u2028", 7.0},  // white space of the shared set
      {"\t2.0\n", 2.0},
      {"infinity", kInf},
      {"iNfInItY", kInf},
      {"+Infinity", kInf},
      {"-infinity", -kInf},
      {" -INFINITY\u3000", -kInf},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0.0},
      {"0.000000000000000000000000000000000000000000000000000000000000001e999999999999999999999", kInf},
      {"1e-99999999999999999999", 0.0},
      {"0e999999999999999999999", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = parse_real_text(c.text);
    // ASSERT and not EXPECT, because the lines below dereference the result; a refusal ends the
    // whole test here and skips the remaining texts.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.expected);
    // 0.0 and -0.0 compare equal, so the sign of a zero result needs a check of its own.
    EXPECT_EQ(std::signbit(*got), std::signbit(c.expected));
  }
}

// Texts that hold no decimal number, though other readers (strtod, Python's
// float) take many of them.
TEST(ParseRealText, RefusesEveryOtherText) {
  const char* const cases[] = {
      "",
      "   ",
      "inf",
      "-inf",
      "+Inf",
      "nan",
      "NaN",
      "-nan",
      "infinit",
      "infinityy",
      "in finity",
      "++infinity",
      ".5",
      "5.",
      "-.5",
      ".",
      "+",
      "-",
      "e3",
      ".e3",
      "5.e3",
      "1e",
      "1e+",
      "1e1.5",
      "1_000",
      "1_000.5",
      "1.000_5",
      "1e1_0",
      "_1",
      "1_",
      "๓",          // Thai digit
      "๓.๕",
      "٣",          // Arabic-Indic digit
      "３",         // full-width digit
      "1２",
      "½",          // a number, but no decimal digit
      "0x10",
      "0x1p3",
      "1 0",
      "1,5",
      "--1",
      "+-1",
      "nan(1)",
      "1.5f",
      "\u200b1",  // zero-width space is not white space
      "1\ufeff",
      "\xff",     // not UTF-8
      "1\xff",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_real_text(text).has_value());
  }
}

// The sign has to survive a zero mantissa; a reader that negated an integer 0 before converting it
// would lose it.
TEST(ParseRealText, MinusZeroKeepsItsSign) {
  auto got = parse_real_text("-0.0");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 0.0);
  EXPECT_TRUE(std::signbit(*got));
}

// Reals are cut toward zero (-7.9 gives -7, not -8), and a text loses its white space and leading
// zeros. 1e20 is beyond 64 bits yet keeps all its digits. The text "1e3" is refused although its
// value is whole, because whole-number texts take no exponent.
TEST(ReadWholeNumber, AgreesWithTheSanitizersOnKinds) {
  EXPECT_EQ(read_whole_number(Value(-7.9))->text(), "-7");
  EXPECT_EQ(read_whole_number(Value(" -0012 "))->text(), "-12");
  EXPECT_EQ(read_whole_number(Value(1e20))->text(), "100000000000000000000");
  EXPECT_FALSE(read_whole_number(Value("1e3")));
  EXPECT_FALSE(read_whole_number(Value(-kInf)));
}

}  // namespace
}  // namespace deskmora
