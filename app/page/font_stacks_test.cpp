/*
 * Checks the path from stylesheet text to narrowed rule: reading the stacks, turning families into
 * lookup names, and dropping the families a pretend machine lacks. Most cases use short inline CSS
 * and a set of names in place of installed fonts, so the results do not depend on the machine's
 * own faces. The last test reads the real stylesheet from the source tree.
 */
#include "page/font_stacks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zenvara_app::page {
namespace {

// Covers in one text both quote styles, an unquoted name of two words, a last value closed by a
// brace instead of a semicolon, a var() use, and a second --font-mono in a media query that must
// not replace the first.
constexpr std::string_view kCss =
    ":root{--bg-primary:#0a0e17;--font-mono:\"JetBrains Mono\", 'Fira Code',Cascadia Code,monospace;"
    "--font-sans: \"Inter\",-apple-system,BlinkMacSystemFont,sans-serif}"
    ".title{font-family:var(--font-mono)}"
    "@media (max-width:768px){:root{--font-mono:serif}}";

// The returned check owns the set. The transparent std::less<> lets contains compare a string_view
// directly, without building a string.
FamilyCheck only(std::set<std::string, std::less<>> names) {
  return [names = std::move(names)](std::string_view name) { return names.contains(name); };
}

TEST(FontStacks, TheStylesheetsStacksAreReadAsWrittenTheFirstDeclarationOfEach) {
  const auto stacks = font_stacks(kCss);
  ASSERT_EQ(stacks.size(), 2u);
  EXPECT_EQ(stacks[0].property, "--font-mono");
  EXPECT_EQ(stacks[0].families,
            (std::vector<std::string>{"\"JetBrains Mono\"", "'Fira Code'", "Cascadia Code", "monospace"}));
  EXPECT_EQ(stacks[1].property, "--font-sans");
  EXPECT_EQ(stacks[1].families,
            (std::vector<std::string>{"\"Inter\"", "-apple-system", "BlinkMacSystemFont", "sans-serif"}));
}

// The semicolon, comma and brace inside the double quotes must not end the value or split the
// family, and the escaped quote must not close 'D\'E'. The --bg property that follows lacks the
// prefix, so one stack results.
TEST(FontStacks, QuotedNamesMayHoldTheDeclarationsOwnPunctuation) {
  const auto stacks = font_stacks(":root{--font-odd:\"A;B, C}\", 'D\\'E', serif;--bg:#000}");
  ASSERT_EQ(stacks.size(), 1u);
  EXPECT_EQ(stacks[0].families, (std::vector<std::string>{"\"A;B, C}\"", "'D\\'E'", "serif"}));
}

TEST(FontStacks, FamiliesAreLookedUpByNameKeywordsAreNot) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\"JetBrains Mono\"", "JetBrains Mono"},
      {"'Fira Code'", "Fira Code"},
      {"Cascadia   Code", "Cascadia Code"},
      {"BlinkMacSystemFont", "BlinkMacSystemFont"},
      {"\"monospace\"", "monospace"},  // quoted, it is a family's name
      {"monospace", ""},
      {"Sans-Serif", ""},
      {"system-ui", ""},
      {"-apple-system", ""},
  };
  for (const auto& [family, name] : cases) EXPECT_EQ(family_name(family), name) << family;
}

// With nothing installed only keywords stay, and BlinkMacSystemFont goes because it counts as a
// name. With every name installed no stack changes, so no rule is made.
TEST(FontStacks, NarrowedStacksKeepWhatTheMachineHasInOrder) {
  const auto stacks = font_stacks(kCss);
  const std::pair<std::set<std::string, std::less<>>, std::string> cases[] = {
      {{}, ":root:root{--font-mono:monospace;--font-sans:-apple-system,sans-serif;}"},
      {{"Cascadia Code", "Inter"},
       ":root:root{--font-mono:Cascadia Code,monospace;--font-sans:\"Inter\",-apple-system,sans-serif;}"},
      {{"JetBrains Mono", "Fira Code", "Cascadia Code", "Inter", "BlinkMacSystemFont"}, ""},
  };
  for (const auto& [installed, rule] : cases) EXPECT_EQ(narrowed_font_stacks(stacks, only(installed)), rule);
}

// Without a keyword nothing would be kept, and the stack is skipped instead of being declared with
// no value.
TEST(FontStacks, AStackOfMissingNamesAloneIsLeftAsItIs) {
  const auto stacks = font_stacks(":root{--font-display:\"Nowhere Sans\",'Nowhere Serif'}");
  ASSERT_EQ(stacks.size(), 1u);
  EXPECT_EQ(narrowed_font_stacks(stacks, only({})), "");
}

// The expected rule holds the keywords of each narrowed stack in stylesheet order, so adding a
// stack with named faces or changing its keywords means updating this string.
TEST(FontStacks, ThePagesStylesheetDeclaresTheStacksTheHostNarrows) {
  std::ifstream in(std::string(ORBELIN_SOURCE_DIR) + "/frontend/src/styles.css");
  const std::string css{std::istreambuf_iterator<char>(in), {}};
  // A file that could not be opened also reads as empty, so it stops the test here.
  ASSERT_FALSE(css.empty());
  const auto stacks = font_stacks(css);
  std::vector<std::string> properties;
  for (const auto& stack : stacks) properties.push_back(stack.property);
  EXPECT_TRUE(std::ranges::find(properties, "--font-mono") != properties.end());
  EXPECT_TRUE(std::ranges::find(properties, "--font-sans") != properties.end());
  // With none of the named faces, only keywords remain.
  EXPECT_EQ(narrowed_font_stacks(stacks, only({})),
            ":root:root{--font-mono:monospace;--font-sans:-apple-system,sans-serif;--font-plot:monospace;}");
}

}  // namespace
}  // namespace zenvara_app::page
