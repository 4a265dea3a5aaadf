/*
 * Holds the hand-written sequence check and the simdjson validation to the same verdicts, and pins
 * where repairs, cuts and trims fall. Most tests walk a table of byte strings, and the repair
 * table sends each input through four functions at once, so a change to one that the others do not
 * follow shows up here.
 */
#include "zenvara_core/text/utf8.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace zenvara_core::text {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8, EachMaximalIllFormedSubsequenceBecomesOneReplacement) {
  struct Case {
    std::string in;
    std::string out;
  };
  // F1 80 80 E1 80 C2 shows the grouping: three bytes, then two, then one, each a prefix broken by
  // the next lead or the end, make three replacements.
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
    // No input here holds a U+FFFD of its own, so an unchanged output means the input was valid.
    const bool valid = c.in == c.out;
    EXPECT_EQ(replace_invalid_utf8(c.in), c.out) << c.in;
    EXPECT_EQ(find_invalid_utf8(c.in) == std::string_view::npos, valid) << c.in;
    EXPECT_EQ(is_valid_utf8(c.in), valid) << c.in;
    // Only the start of the text is measured, so the length is 0 just when the damage comes first,
    // which shows as output beginning with the replacement.
    EXPECT_EQ(utf8_sequence_length(c.in) == 0, !valid && c.out.starts_with(R)) << c.in;
  }
  // "ab" and the whole "é" fill offsets 0 to 3; the lone lead byte after them is the fault.
  EXPECT_EQ(find_invalid_utf8("ab\xC3\xA9\xC3"), 4u);
}

TEST(Utf8, LongValidTextIsKeptWhole) {
  // Long enough to go through the eight-byte steps many times before the two-byte character.
  std::string text(100'000, 'x');
  text += "\xC3\xA9";
  EXPECT_EQ(replace_invalid_utf8(text), text);
  std::string damaged = text + "\xC3";
  EXPECT_EQ(replace_invalid_utf8(damaged), text + R);
  EXPECT_TRUE(is_valid_utf8(text));
  EXPECT_EQ(find_invalid_utf8(damaged), text.size());
}

TEST(Utf8, SequencesDecodeToTheirCodePoints) {
  struct Case {
    std::string_view text;
    std::size_t length;
    char32_t code_point;
  };
  const Case cases[] = {
      {"A", 1, U'A'},
      {"\x7F", 1, 0x7F},
      {"\xC2\x85 next", 2, 0x85},
      {"\xE2\x80\xA8", 3, 0x2028},
      {"\xEF\xBF\xBD", 3, 0xFFFD},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
  };
  for (const auto& c : cases) {
    const auto length = utf8_sequence_length(c.text);
    EXPECT_EQ(length, c.length) << c.text;
    // Decoding picks its formula by the size of the view, so the text after the first sequence
    // must be cut off.
    EXPECT_EQ(decode_utf8(c.text.substr(0, length)), c.code_point) << c.text;
  }
  EXPECT_EQ(utf8_sequence_length(""), 0u);
}

TEST(Utf8, CutsAndCountsWholeCharacters) {
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC";  // a, é, €
  EXPECT_EQ(utf8_cut(text, 0), 0u);
  EXPECT_EQ(utf8_cut(text, 1), 1u);
  EXPECT_EQ(utf8_cut(text, 2), 1u);
  EXPECT_EQ(utf8_cut(text, 3), 3u);
  // "€" takes offsets 3 to 5, so limits 3 to 5 all cut before it.
  EXPECT_EQ(utf8_cut(text, 5), 3u);
  EXPECT_EQ(utf8_cut(text, 6), 6u);
  EXPECT_EQ(utf8_cut(text, 100), 6u);
  EXPECT_EQ(utf8_characters(text), 3u);
  EXPECT_EQ(utf8_characters(""), 0u);
}

TEST(Utf8, UnicodeSpaceIsTrimmedAtBothEnds) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" \t42\r\n", "42"},
      {"\u00a0\u3000 1 2\u2029", "1 2"},
      {"\u200b42", "\u200b42"},  // zero width space is not white space
      {"\xc2", "\xc2"},          // a cut sequence is kept
      {"\u2028", ""},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_unicode_space(text), trimmed) << text;
}

}  // namespace
}  // namespace zenvara_core::text
