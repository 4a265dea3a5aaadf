/*
 * Checks the repair of invalid UTF-8 on short byte sequences and on one long text, and holds the
 * search for the first bad byte to the same judgement of what is valid.
 */
#include "zenvara_core/dsn/lossy_utf8.hpp"

#include <string>

#include <gtest/gtest.h>

namespace zenvara_core::dsn {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(LossyUtf8, EachMaximalIllFormedSubsequenceBecomesOneReplacement) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain <dsn/>", "plain <dsn/>"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xFF", R},
      {"\x80\x80", R + R},
      {"\xC0\x80", R + R},                       // overlong lead is never valid
      {"a\xE2\x82", "a" + R},                    // truncated at the end
      {"\xE2\x82" "A", R + "A"},                 // truncated before ASCII
      {"\xF0\x9F\x98x", R + "x"},                // three of four bytes: one replacement
      {"\xED\xA0\x80", R + R + R},               // surrogate
      {"\xE0\x80\x80", R + R + R},               // overlong three-byte form
      {"\xF4\x90\x80\x80", R + R + R + R},       // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", R + R + R + R + R},
      {"\xF1\x80\x80\xE1\x80\xC2", R + R + R},
      {"<dish name=\"DSS\xFF" "14\"/>", "<dish name=\"DSS" + R + "14\"/>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replace_invalid_utf8(c.in), c.out) << c.in;
    // The two functions must agree: no bad byte is found exactly when the replacement leaves the
    // text unchanged.
    EXPECT_EQ(find_invalid_utf8(c.in) == std::string_view::npos, c.in == c.out) << c.in;
  }
  // a and b take offsets 0 and 1 and the two-byte character 2 and 3, so the unfinished lead byte
  // is at 4.
  EXPECT_EQ(find_invalid_utf8("ab\xC3\xA9\xC3"), 4u);
}

TEST(LossyUtf8, LongValidTextIsKeptWhole) {
  std::string text(100'000, 'x');
  text += "\xC3\xA9";
  EXPECT_EQ(replace_invalid_utf8(text), text);
  // A single bad byte at the very end must not disturb the 100,002 valid bytes before it.
  std::string damaged = text + "\xC3";
  EXPECT_EQ(replace_invalid_utf8(damaged), text + R);
}

}  // namespace
}  // namespace zenvara_core::dsn
