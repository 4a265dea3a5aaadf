/*
 * Checks the trimming and letter-case helpers against tables of hand-written results. Each
 * trimming row runs through the start, end and both-sides forms, and its second column picks the
 * overload. The case test compares pairs, then checks conversion, prefix and substring search with
 * single calls.
 */
#include "zenvara_core/text/ascii.hpp"

#include <gtest/gtest.h>

namespace zenvara_core::text {
namespace {

TEST(Ascii, TrimTakesOnlyTheNamedWhiteSpace) {
  struct Case {
    std::string_view text;
    std::string_view spaces;  // empty: all ASCII white space
    std::string_view start, end, both;
  };
  const Case cases[] = {
      {" \t\v\f x y \r\n", "", "x y \r\n", " \t\v\f x y", "x y"},
      {"", "", "", "", ""},
      {" \t\n", "", "", "", ""},
      {"\xC2\xA0x\xC2\xA0", "", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
      {" \tvalue\t\r\n", kSpaceTab, "value\t\r\n", " \tvalue\t\r\n", "value\t\r\n"},
      {" \t ", kSpaceTab, "", "", ""},
      {"\n 5 \n", kJsonSpace, "5 \n", "\n 5", "5"},
      {"\v5\v", kJsonSpace, "\v5\v", "\v5\v", "\v5\v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Rows without a set go through the one-argument forms, which must agree with the two-argument
    // trim given kAsciiSpace.
    if (c.spaces.empty()) {
      EXPECT_EQ(trim_start(c.text), c.start);
      EXPECT_EQ(trim_end(c.text), c.end);
      EXPECT_EQ(trim(c.text), c.both);
      EXPECT_EQ(trim(c.text, kAsciiSpace), c.both);
    } else {
      EXPECT_EQ(trim_start(c.text, c.spaces), c.start);
      EXPECT_EQ(trim_end(c.text, c.spaces), c.end);
      EXPECT_EQ(trim(c.text, c.spaces), c.both);
    }
  }
}

TEST(Ascii, CaseIsIgnoredForAsciiLettersOnly) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // In the punctuation row and the accented row, the bytes that differ are 0x20 apart, just as 'A'
  // and 'a' are, so folding by that bit without a letter range check would make them equal.
  const Case cases[] = {
      {"Content-Length", "content-length", true},
      {"HTTPS://", "https://", true},
      {"", "", true},
      {"[\\]^_`", "{|}~\x7F@", false},  // the neighbours of the letters stay apart
      {"\xC3\x89", "\xC3\xA9", false},   // É and é: not ASCII
      {"abc", "abcd", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equals_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_EQ(ascii_lower("Mixed Case\xC3\x89 42"), "mixed case\xC3\x89 42");
  EXPECT_EQ(ascii_upper("Mixed case\xC3\xA9 42"), "MIXED CASE\xC3\xA9 42");
  EXPECT_TRUE(starts_with_ignoring_case("HTTPS://host", "https://"));
  EXPECT_FALSE(starts_with_ignoring_case("http", "https://"));
  EXPECT_TRUE(contains_ignoring_case("Mesa llvmPIPE renderer", "llvmpipe"));
  EXPECT_FALSE(contains_ignoring_case("Mesa", "llvmpipe"));
}

}  // namespace
}  // namespace zenvara_core::text
