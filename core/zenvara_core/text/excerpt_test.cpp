/*
 * Runs one table through both excerpt and quoted_excerpt, so the plain and the quoted form are
 * held to the same cut and the same count.
 */
#include "zenvara_core/text/excerpt.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zenvara_core::text {
namespace {

TEST(Excerpt, LongTextIsCutAtACharacterWithTheCountOfWhatWasLeftOut) {
  // The count is in bytes: of the six in the é row, a limit of 3 keeps two, leaving 4.
  const struct {
    std::string_view text;
    std::size_t max_bytes;
    std::string plain;
    std::string quoted;
  } cases[] = {
      {"short", 5, "short", "\"short\""},
      {"abcdef", 4, "abcd\u2026 (2 bytes more)", "\"abcd\u2026\" (2 bytes more)"},
      // "é" is two bytes: a cut inside it goes before it.
      {"ab\u00e9cd", 3, "ab\u2026 (4 bytes more)", "\"ab\u2026\" (4 bytes more)"},
      {"a\"b\nc", 10, "a\"b\nc", "\"a\\\"b\\nc\""},
  };
  for (const auto& [text, max_bytes, plain, quoted] : cases) {
    EXPECT_EQ(excerpt(text, max_bytes), plain) << text;
    EXPECT_EQ(quoted_excerpt(text, max_bytes), quoted) << text;
  }
}

}  // namespace
}  // namespace zenvara_core::text
