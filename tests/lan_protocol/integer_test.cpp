// Exact integers: decimal text in and out, truncation of doubles, the 64-bit
// window and clamping that callers use.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lan_protocol/integer.h"

namespace lan_protocol {
namespace {

TEST(Integer, DecimalTextRoundTrips) {
  struct Case {
    const char* in;
    const char* text;
  } cases[] = {{"0", "0"}, {"-0", "0"}, {"+7", "7"}, {"007", "7"}, {"-0042", "-42"},
               {"18446744073709551616", "18446744073709551616"}, {"-9223372036854775809", "-9223372036854775809"}};
  for (const auto& c : cases) {
    auto i = Integer::from_decimal(c.in);
    ASSERT_TRUE(i) << c.in;
    EXPECT_EQ(i->text(), c.text) << c.in;
  }
  for (const char* bad : {"", "-", "+", "1.0", "1e3", " 1", "1_0", "--1", "0x1"}) EXPECT_FALSE(Integer::from_decimal(bad)) << bad;
  EXPECT_TRUE(Integer::from_decimal(std::string(kMaxIntegerDigits, '9')));
  EXPECT_FALSE(Integer::from_decimal(std::string(kMaxIntegerDigits + 1, '9')));
}

TEST(Integer, DoublesTruncateTowardZeroExactly) {
  struct Case {
    double in;
    const char* text;
  } cases[] = {{2.9, "2"},
               {-2.9, "-2"},
               {-0.5, "0"},
               {1e19, "10000000000000000000"},
               {-9007199254740993.0, "-9007199254740992"},
               {1e300, "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160"},
               {std::numeric_limits<double>::max(), "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368"}};
  for (const auto& c : cases) EXPECT_EQ(Integer::from_double_truncated(c.in).text(), c.text) << c.in;
}

TEST(Integer, Int64WindowAndClamp) {
  EXPECT_EQ(Integer::from_decimal("9223372036854775807")->to_int64(), INT64_MAX);
  EXPECT_EQ(Integer::from_decimal("-9223372036854775808")->to_int64(), INT64_MIN);
  EXPECT_FALSE(Integer::from_decimal("9223372036854775808")->to_int64());
  EXPECT_FALSE(Integer::from_decimal("-9223372036854775809")->to_int64());
  EXPECT_EQ(Integer::from_decimal("99999999999999999999")->clamp(1, 16), 16);
  EXPECT_EQ(Integer::from_decimal("-99999999999999999999")->clamp(1, 16), 1);
  EXPECT_EQ(Integer(7).clamp(1, 16), 7);
  EXPECT_EQ(Integer(0).clamp(1, 16), 1);
}

TEST(Integer, OrdersBySignThenMagnitude) {
  auto I = [](const char* t) { return *Integer::from_decimal(t); };
  EXPECT_LT(I("-100000000000000000000"), I("-1"));
  EXPECT_LT(I("-1"), I("0"));
  EXPECT_LT(I("9"), I("10"));
  EXPECT_LT(I("99999999999999999999"), I("100000000000000000000"));
  EXPECT_EQ(I("-0"), I("0"));
  EXPECT_EQ(compare(I("12"), I("12")), 0);
  EXPECT_TRUE(std::isinf(I(std::string(400, '9').c_str()).to_double()));
}

}  // namespace
}  // namespace lan_protocol
