/*
 * Pins down what the number readers accept, how far they read and what they return at the edges of
 * a type's range. Prefix reads are checked for value, sign and length; whole-text reads use the
 * same reader but demand that nothing is left over. Integers and fixed-width digits have readers
 * of their own, with stricter rules on signs.
 */
#include "zenvara_core/text/decimal.hpp"

#include <cmath>
#include <expected>
#include <limits>

#include <gtest/gtest.h>

namespace zenvara_core::text {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Decimal, ReadsTheNumberAtTheStart) {
  struct Case {
    std::string_view text;
    double value;
    std::size_t length;
  };
  // Out-of-range rows turn on the exponent of the leading significant digit, not the written one:
  // 100000e304 gives 5 + 304 = 309 and so infinity, 0.000001e-320 gives -6 - 320 = -326 and so
  // zero. An exponent mark without digits is left unread, so 1.0e has length 3.
  const Case cases[] = {
      {"-2.6E+05 Y", -2.6E+05, 8},
      {"1.5e-3", 1.5e-3, 6},
      {"+7.25", 7.25, 5},
      {".5", 0.5, 2},
      {"5.", 5.0, 2},
      {"-0", -0.0, 2},
      {"42x", 42.0, 2},
      {"1.0D+05", 1.0, 3},
      {"1.0e", 1.0, 3},
      {"0x10", 0.0, 1},
      {"1,5", 1.0, 1},
      {"INF", kInf, 3},
      {"-Infinity", -kInf, 9},
      {"infinit", kInf, 3},
      // Beyond the range: infinite when too large, zero when too small.
      {"1e400", kInf, 5},
      {"-1e400", -kInf, 6},
      {"1e-400", 0.0, 6},
      {"-1e-400", -0.0, 7},
      {"0.000001e-320", 0.0, 13},
      {"100000e304", kInf, 10},
      {"1e99999999999999999999", kInf, 22},
      {"1e-99999999999999999999", 0.0, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto number = read_decimal_prefix(c.text);
    ASSERT_TRUE(number);
    EXPECT_EQ(number->value, c.value);
    // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(number->value), std::signbit(c.value));
    EXPECT_EQ(number->length, c.length);
  }
  // NaN differs even from itself, so it cannot sit in the table above. Without a closing bracket
  // the number ends after the bare word, and nan( still reads as three characters.
  for (const std::string_view text : {"nan", "-NaN", "+nAn", "nan("}) {
    const auto number = read_decimal_prefix(text);
    ASSERT_TRUE(number) << text;
    EXPECT_TRUE(std::isnan(number->value)) << text;
  }
}

TEST(Decimal, RefusesWhatDoesNotStartWithANumber) {
  // from_chars takes nan(1) as a whole, but read_prefix refuses a NaN longer than three
  // characters.
  for (const std::string_view text : {"", "+", "-", "+-1", "-+1", "--1", "++1", " 1", "e5", "x", "nan(1)", "-nan(x)", "nan()x"}) {
    EXPECT_FALSE(read_decimal_prefix(text)) << text;
    EXPECT_FALSE(read_decimal(text)) << text;
    EXPECT_FALSE(read_decimal_f32(text)) << text;
  }
}

TEST(Decimal, WholeTextIsOneNumberAndNothingElse) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"160.9", 160.9},     {"+5", 5.0},        {"-1.000e+00", -1.0}, {"1e400", kInf},
      {"-Infinity", -kInf}, {"1e-400", 0.0},    {" 5", std::nullopt}, {"5 ", std::nullopt},
      {"5x", std::nullopt}, {"1.0e", std::nullopt}, {"nan(", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_decimal(c.text), c.value) << c.text;
  }
  EXPECT_TRUE(std::isnan(*read_decimal("NaN")));
}

TEST(Decimal, SinglePrecisionHasItsOwnRange) {
  EXPECT_EQ(read_decimal_f32("123.4567"), 123.4567f);
  // 1e39 lies beyond the largest float, about 3.4e38, but fits a double.
  EXPECT_EQ(read_decimal_f32("1e39"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(read_decimal_f32("-1e39"), -std::numeric_limits<float>::infinity());
  const auto tiny = read_decimal_f32("-1e-50");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(*tiny, 0.0f);
  EXPECT_TRUE(std::signbit(*tiny));
  EXPECT_EQ(read_decimal("1e39"), 1e39);
  const auto prefix = read_decimal_prefix_f32("3.5 rest");
  ASSERT_TRUE(prefix);
  EXPECT_EQ(prefix->value, 3.5f);
  EXPECT_EQ(prefix->length, 3u);
}

TEST(Decimal, IntegersAreDigitsWithinTheirType) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> as_int32;
    std::optional<std::uint64_t> as_uint64;
  };
  // 2147483648 is one past the int32 maximum, 18446744073709551616 one past that of uint64.
  // from_chars takes no plus, and a minus only for signed types.
  const Case cases[] = {
      {"0", 0, 0u},
      {"-31", -31, std::nullopt},
      {"2147483647", 2147483647, 2147483647u},
      {"2147483648", std::nullopt, 2147483648u},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"+5", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {" 5", std::nullopt, std::nullopt},
      {"5 ", std::nullopt, std::nullopt},
      {"5.0", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto as_int32 = read_integer<std::int32_t>(c.text);
    EXPECT_EQ(as_int32 ? std::optional<std::int64_t>(*as_int32) : std::nullopt, c.as_int32) << c.text;
    EXPECT_EQ(read_integer<std::uint64_t>(c.text), c.as_uint64) << c.text;
  }
}

TEST(Decimal, FixedDigitsAreExactlyThatManyDigits) {
  // Digits are checked from the left, so 1x with count 4 fails on the x at index 1 before the text
  // runs out at index 2. Characters past the count are ignored: 0930 with count 2 gives 9.
  const struct {
    std::string_view text;
    std::size_t count;
    std::expected<unsigned, FixedDigitsError> expected;
  } cases[] = {
      {"2026-04-01", 4, 2026u},
      {"0930", 2, 9u},
      {"123456789", 9, 123456789u},
      {"", 0, 0u},
      {"12", 4, std::unexpected(FixedDigitsError::too_short)},
      {"1x", 4, std::unexpected(FixedDigitsError::not_a_digit)},
      {"+12", 2, std::unexpected(FixedDigitsError::not_a_digit)},
      {" 12", 2, std::unexpected(FixedDigitsError::not_a_digit)},
  };
  for (const auto& [text, count, expected] : cases) EXPECT_EQ(read_fixed_digits(text, count), expected) << text;
}

}  // namespace
}  // namespace zenvara_core::text
